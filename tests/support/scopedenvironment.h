#pragma once

#include <optional>
#include <string>

namespace test_support {

// Sets one environment variable, or removes it when given no value, and puts back what was there
// before on destruction.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const std::string name_;
  std::optional<std::string> old_value_;
};

}  // namespace test_support
