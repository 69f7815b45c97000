// The user's folders as the Windows shell knows them.
#include "platform/win32/win32_folders.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {

const KNOWNFOLDERID* known_folder_id(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Home:
            return &FOLDERID_Profile;
        case KnownFolder::LocalData:
        case KnownFolder::Cache:
            return &FOLDERID_LocalAppData;
        case KnownFolder::Data:
        case KnownFolder::Config:
            return &FOLDERID_RoamingAppData;
        case KnownFolder::Audio:
            return &FOLDERID_Music;
        case KnownFolder::Desktop:
            return &FOLDERID_Desktop;
        case KnownFolder::Document:
            return &FOLDERID_Documents;
        case KnownFolder::Download:
            return &FOLDERID_Downloads;
        case KnownFolder::Picture:
            return &FOLDERID_Pictures;
        case KnownFolder::Public:
            return &FOLDERID_Public;
        case KnownFolder::Template:
            return &FOLDERID_Templates;
        case KnownFolder::Video:
            return &FOLDERID_Videos;
        // Windows has no per-user folder of programs, fonts or run-time files.
        case KnownFolder::Executable:
        case KnownFolder::Font:
        case KnownFolder::Runtime:
            return nullptr;
    }
    return nullptr;
}

std::optional<std::string> read_known_folder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::string> answer;
    // The shell allocates the answer whatever its length; an empty one names no folder.
    if (SUCCEEDED(result) && path != nullptr && *path != L'\0') {
        answer = narrow(path);
    }
    // Freed on failure too: the shell may hand out a buffer with a failing result.
    CoTaskMemFree(path);
    return answer;
}

}  // namespace veltrum::platform::win32
