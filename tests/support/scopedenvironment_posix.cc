/*
 * POSIX side of ScopedEnvironmentVariable: setenv, with overwrite on, and unsetenv act on the
 * process environment.
 */
#include "support/scopedenvironment.h"

#include <stdlib.h>

namespace test_support {
namespace {

void SetOrRemove(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     std::optional<std::string> value)
    : name_(std::move(name)) {
  // A null getenv leaves old_value_ empty, so the destructor removes the variable instead of
  // restoring a value.
  if (const char* old = getenv(name_.c_str()))
    old_value_ = old;
  SetOrRemove(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetOrRemove(name_, old_value_); }

}  // namespace test_support
