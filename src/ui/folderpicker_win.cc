#include "ui/folderpicker.h"

// Before windows.h, whose macros carry some of the toolkit's names.
#include "ui/win32windowhost.h"

#include <windows.h>
// After windows.h, which they need.
#include <shobjidl.h>

#include <atomic>
#include <system_error>

#include "base/logging.h"
#include "base/utfconvert.h"

namespace ui {
namespace {

// The picker's event sink: it takes every event and does nothing with it, so that the dialog
// has one. Reference-counted; it deletes itself with the last reference.
class CDialogEventHandler final : public IFileDialogEvents, public IFileDialogControlEvents {
 public:
  // IUnknown
  IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (!object)
      return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IFileDialogEvents)) {
      *object = static_cast<IFileDialogEvents*>(this);
    } else if (iid == __uuidof(IFileDialogControlEvents)) {
      *object = static_cast<IFileDialogControlEvents*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  IFACEMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  IFACEMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }

  // IFileDialogEvents
  IFACEMETHODIMP OnFileOk(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  IFACEMETHODIMP OnFolderChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnSelectionChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnShareViolation(IFileDialog*, IShellItem*,
                                  FDE_SHAREVIOLATION_RESPONSE*) override {
    return S_OK;
  }
  IFACEMETHODIMP OnTypeChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return S_OK;
  }

  // IFileDialogControlEvents
  IFACEMETHODIMP OnItemSelected(IFileDialogCustomize*, DWORD, DWORD) override { return S_OK; }
  IFACEMETHODIMP OnButtonClicked(IFileDialogCustomize*, DWORD) override { return S_OK; }
  IFACEMETHODIMP OnCheckButtonToggled(IFileDialogCustomize*, DWORD, BOOL) override { return S_OK; }
  IFACEMETHODIMP OnControlActivating(IFileDialogCustomize*, DWORD) override { return S_OK; }

 private:
  ~CDialogEventHandler() = default;

  std::atomic<ULONG> references_{1};
};

// Releases a COM interface when it goes.
template <typename T>
class ScopedComPtr {
 public:
  ScopedComPtr() = default;
  ~ScopedComPtr() {
    if (pointer_)
      pointer_->Release();
  }
  ScopedComPtr(const ScopedComPtr&) = delete;
  ScopedComPtr& operator=(const ScopedComPtr&) = delete;

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T** Receive() { return &pointer_; }
  void** ReceiveVoid() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

}  // namespace

std::filesystem::path ChooseFolder(DesktopWindowHost* owner, const std::filesystem::path& start,
                                   const std::string& title) {
  ScopedComPtr<IFileOpenDialog> dialog;
  HRESULT result = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileOpenDialog, dialog.ReceiveVoid());
  if (FAILED(result)) {
    LOG(ERROR) << "cannot make the folder picker: HRESULT " << std::hex << result;
    return {};
  }
  auto* events = new CDialogEventHandler;
  DWORD cookie = 0;
  const bool advised = SUCCEEDED(dialog->Advise(events, &cookie));
  events->Release();  // the dialog holds it while advised

  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options)))
    dialog->SetOptions(options | FOS_PICKFOLDERS);
  dialog->SetTitle(base::UTF8ToPath(title).c_str());
  std::error_code error;
  if (!start.empty() && std::filesystem::is_directory(start, error)) {
    ScopedComPtr<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                folder.ReceiveVoid())))
      dialog->SetFolder(folder.get());
  }

  // Modal to the program's window: its own loop runs until the user decides, and the main
  // loop's tasks and timers go on inside it.
  auto* host = static_cast<Win32WindowHost*>(owner);
  HWND parent = host ? host->hwnd() : nullptr;
  std::filesystem::path chosen;
  if (SUCCEEDED(dialog->Show(parent))) {
    ScopedComPtr<IShellItem> item;
    PWSTR name = nullptr;
    // Nothing for a place that is no folder of the file system (a library, a phone).
    if (SUCCEEDED(dialog->GetResult(item.Receive())) &&
        SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name)
      chosen = name;
    ::CoTaskMemFree(name);
  }
  if (advised)
    dialog->Unadvise(cookie);
  return chosen;
}

}  // namespace ui
