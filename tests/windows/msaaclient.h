#pragma once

#include <string>

struct IAccessible;

// A Microsoft Active Accessibility client's steps (oleacc: AccessibleObjectFromWindow,
// AccessibleChildren, IAccessible), as a screen reader makes them. Any thread with COM; every
// object given out carries a reference for the caller. HRESULTs are given as long.
namespace msaa_client {

// The window's client area (OBJID_CLIENT), or null with the failure in `*result`.
IAccessible* ClientOf(void* window, long* result);
// The first object below `from` (depth first, as AccessibleChildren gives them) with the name
// and, unless 0, the role (a label and the edit it names share their name); null when none.
IAccessible* Find(IAccessible* from, const std::wstring& name, long role = 0);

// The object's own (CHILDID_SELF) name, value, role and states; empty or -1 when it gives none.
std::wstring Name(IAccessible* object);
std::wstring Value(IAccessible* object);
std::wstring DefaultAction(IAccessible* object);
long Role(IAccessible* object);
long State(IAccessible* object);

long SetValue(IAccessible* object, const std::wstring& value);
long DoDefaultAction(IAccessible* object);

}  // namespace msaa_client
