/*
 * Reads and drives MSAA accessible objects for tests. ClientOf gets a window's client object, and
 * Find searches its children depth first by name and an optional role. The remaining helpers read
 * or set one property of the object itself, addressed as CHILDID_SELF. Objects that ClientOf and
 * Find return belong to the caller.
 */
#include "msaaclient.h"

#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleacc.h>
#include <oleauto.h>

#include <vector>

namespace msaa_client {

namespace {

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

std::wstring Take(BSTR text) {
  // A null BSTR becomes an empty string. SysStringLen keeps any embedded nulls, and the BSTR is
  // freed in every case.
  std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

// Returns -1 when the call fails or the result is not a VT_I4.
long IntOf(IAccessible* object, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) {
  VARIANT v;
  VariantInit(&v);
  long value = -1;
  if (SUCCEEDED((object->*get)(Self(), &v)) && v.vt == VT_I4)
    value = v.lVal;
  VariantClear(&v);
  return value;
}

std::wstring TextOf(IAccessible* object,
                    HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
  BSTR text = nullptr;
  // A failed call leaves text null, so Take returns an empty string and frees nothing.
  if (FAILED((object->*get)(Self(), &text)))
    text = nullptr;
  return Take(text);
}

}  // namespace

IAccessible* ClientOf(void* window, long* result) {
  IAccessible* client = nullptr;
  *result = AccessibleObjectFromWindow(static_cast<HWND>(window), static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&client));
  // result holds the HRESULT even on failure, so callers can report it.
  return SUCCEEDED(*result) ? client : nullptr;
}

IAccessible* Find(IAccessible* from, const std::wstring& name, long role) {
  LONG count = 0;
  // An object with no children, or whose count cannot be read, yields null.
  if (!from || FAILED(from->get_accChildCount(&count)) || count <= 0)
    return nullptr;
  std::vector<VARIANT> children(static_cast<size_t>(count));
  LONG got = 0;
  if (FAILED(AccessibleChildren(from, 0, count, children.data(), &got)))
    return nullptr;
  IAccessible* found = nullptr;
  for (LONG i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<size_t>(i)];
    IAccessible* object = nullptr;
    // Once a match is found, later children are skipped but still cleared.
    if (!found && child.vt == VT_DISPATCH && child.pdispVal)
      child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (object) {
      // A role of 0 matches any role.
      if (Name(object) == name && (role == 0 || Role(object) == role)) {
        found = object;
        // Clearing object hands the reference to the caller instead of releasing it.
        object = nullptr;
      } else {
        found = Find(object, name, role);
      }
    }
    if (object)
      object->Release();
    // Clearing releases the child's own dispatch reference.
    VariantClear(&child);
  }
  return found;
}

std::wstring Name(IAccessible* object) { return TextOf(object, &IAccessible::get_accName); }
std::wstring Value(IAccessible* object) { return TextOf(object, &IAccessible::get_accValue); }
std::wstring DefaultAction(IAccessible* object) {
  return TextOf(object, &IAccessible::get_accDefaultAction);
}
long Role(IAccessible* object) { return IntOf(object, &IAccessible::get_accRole); }
long State(IAccessible* object) { return IntOf(object, &IAccessible::get_accState); }

long SetValue(IAccessible* object, const std::wstring& value) {
  // The length is passed explicitly, so embedded nulls survive. The HRESULT from put_accValue is
  // returned.
  BSTR text = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  HRESULT result = object->put_accValue(Self(), text);
  SysFreeString(text);
  return result;
}

long DoDefaultAction(IAccessible* object) { return object->accDoDefaultAction(Self()); }

}  // namespace msaa_client
