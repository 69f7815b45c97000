// A step of the Windows installer: gives the Start menu shortcut that NSIS made the program's
// application id (System.AppUserModel.ID), the id that the program gives its own process, so
// that the taskbar groups the running window with the shortcut. NSIS cannot set the property
// itself; the installer carries this program in its temporary folder and runs it once.
//
//   veltrum-link-app-id.exe SHORTCUT APP_ID
//
// Exits 0 when the shortcut was saved with the id; 1 (with one line on the error stream) when
// not, and the shortcut is left as it was; 2 for arguments of another shape.
#include <windows.h>

#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shobjidl.h>

#include <cstdio>
#include <string_view>

#include "platform/win32/com_ptr.h"

namespace veltrum::platform::win32 {
namespace {

// The system's limit for an application id, and what it may not contain.
constexpr std::size_t kMaxAppIdLength = 128;

bool valid_app_id(std::wstring_view id) {
    return !id.empty() && id.size() <= kMaxAppIdLength && id.find(L' ') == std::wstring_view::npos;
}

int fail(const wchar_t* what, HRESULT result) {
    std::fwprintf(stderr, L"cannot set the shortcut's application id: %ls (0x%08lX)\n", what,
                  static_cast<unsigned long>(result));
    return 1;
}

int set_app_id(const wchar_t* shortcut, const wchar_t* app_id) {
    ComPtr<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void**>(link.put()));
    if (FAILED(result)) {
        return fail(L"no shell link object", result);
    }
    auto file = link.query<IPersistFile>(IID_IPersistFile);
    if (!file) {
        return fail(L"the shell link has no file interface", E_NOINTERFACE);
    }
    result = file->Load(shortcut, STGM_READWRITE);
    if (FAILED(result)) {
        return fail(L"cannot read the shortcut", result);
    }
    auto store = link.query<IPropertyStore>(IID_IPropertyStore);
    if (!store) {
        return fail(L"the shell link has no property store", E_NOINTERFACE);
    }
    PROPVARIANT value;
    result = InitPropVariantFromString(app_id, &value);
    if (FAILED(result)) {
        return fail(L"out of memory", result);
    }
    result = store->SetValue(PKEY_AppUserModel_ID, value);
    PropVariantClear(&value);
    if (SUCCEEDED(result)) {
        result = store->Commit();
    }
    if (FAILED(result)) {
        return fail(L"the property store refused the id", result);
    }
    // Saved to the file it was read from.
    result = file->Save(nullptr, TRUE);
    if (FAILED(result)) {
        return fail(L"cannot save the shortcut", result);
    }
    return 0;
}

}  // namespace
}  // namespace veltrum::platform::win32

int wmain(int argc, wchar_t** argv) {
    using namespace veltrum::platform::win32;
    if (argc != 3 || !valid_app_id(argv[2])) {
        std::fwprintf(stderr,
                      L"usage: veltrum-link-app-id SHORTCUT APP_ID (at most %zu "
                      L"characters, no spaces)\n",
                      kMaxAppIdLength);
        return 2;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) {
        return fail(L"COM is not available", com);
    }
    const int status = set_app_id(argv[1], argv[2]);
    CoUninitialize();
    return status;
}
