// The shell on Windows: named programs and the default handlers through ShellExecuteExW, and
// folders shown in the file browser through SHOpenFolderAndSelectItems.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstddef>

#include "base/command_line.h"
#include "platform/shell.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

using win32::wide;

ShellFailure failure_of(unsigned long code) {
    return {win32::system_text(code), static_cast<int>(code)};
}

// A failing HRESULT, with its code in decimal as the system writes it (negative).
ShellFailure failure_of_result(HRESULT result) {
    return {win32::system_text(static_cast<unsigned long>(result)), static_cast<int>(result)};
}

// The shell may hand the launch to a shell extension, which needs COM on the calling thread.
// A worker that already has COM (of either model) keeps it; it is never uninitialised, since
// the worker may launch again.
void initialise_com() {
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    (void)result;
}

// The longest text that may stand after the program on a command line: Windows takes 32,767
// characters with the terminating NUL, and the shell puts the program's full path (up to
// MAX_PATH) in quotes and a space before it. Past this the system would fail the launch, or
// (as Wine does) start the program with the text cut short: such a text is never passed on.
constexpr std::size_t kLongestArgumentText = 32767 - 1 - (MAX_PATH + 3);

// ShellExecuteExW with the default verb, no owner window and no working folder. The shell's
// own error dialog is turned off: the failure goes to the page, and a dialog would hold the
// worker until someone closes it.
ShellOutcome execute(const std::wstring& file, const std::wstring* parameters) {
    initialise_com();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        return failure_of(GetLastError());
    }
    return std::nullopt;
}

class Win32Shell final : public Shell {
public:
    ShellOutcome launch_program(const std::string& program, const std::string& argument) override {
        // A NUL would cut the text where the system reads it, and an argument that begins with
        // "-" would be read as an option of the program: neither is ever passed on.
        auto file = wide(program);
        auto parameter = wide(command_line::quote_windows_argument(argument));
        if (!file || file->empty() || !parameter || argument.find('\0') != std::string::npos ||
            argument.starts_with('-')) {
            return failure_of(ERROR_INVALID_PARAMETER);
        }
        if (parameter->size() > kLongestArgumentText) {
            return failure_of(ERROR_FILENAME_EXCED_RANGE);
        }
        return execute(*file, &*parameter);
    }

    bool is_plain_directory(const std::string& path) override {
        auto wide_path = wide(path);
        if (!wide_path || wide_path->empty()) {
            return false;
        }
        const DWORD attributes = GetFileAttributesW(wide_path->c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }

    ShellOutcome show_folder(const std::string& path) override {
        auto folder = wide(path);
        if (!folder || folder->empty()) {
            return failure_of(ERROR_INVALID_PARAMETER);
        }
        initialise_com();
        PIDLIST_ABSOLUTE list = ILCreateFromPathW(folder->c_str());
        if (list == nullptr) {
            return failure_of_result(E_INVALIDARG);
        }
        PCUITEMID_CHILD items[] = {reinterpret_cast<PCUITEMID_CHILD>(list)};
        const HRESULT result = SHOpenFolderAndSelectItems(list, 1, items, 0);
        ILFree(list);
        if (FAILED(result)) {
            return failure_of_result(result);
        }
        return std::nullopt;
    }

    ShellOutcome open_default(const std::string& target) override {
        auto file = wide(target);
        if (!file || file->empty()) {
            return failure_of(ERROR_INVALID_PARAMETER);
        }
        // The handler gets the address on its command line, after its own path.
        if (file->size() + 2 > kLongestArgumentText) {
            return failure_of(ERROR_FILENAME_EXCED_RANGE);
        }
        return execute(*file, nullptr);
    }
};

}  // namespace

std::shared_ptr<Shell> create_shell() {
    return std::make_shared<Win32Shell>();
}

}  // namespace veltrum::platform
