// The shell on Windows. Opening addresses and folders with the system's handlers comes with the
// next step of the Windows backend; until then every launch is refused with a clear message,
// so that the shell group answers the page a failure instead of pretending to have opened it.
#include <windows.h>

#include "platform/shell.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

class Win32Shell final : public Shell {
public:
    ShellOutcome launch_program(const std::string&, const std::string&) override {
        return not_yet();
    }

    bool is_plain_directory(const std::string& path) override {
        auto wide_path = win32::wide(path);
        if (!wide_path || wide_path->empty()) {
            return false;
        }
        const DWORD attributes = GetFileAttributesW(wide_path->c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }

    ShellOutcome show_folder(const std::string&) override { return not_yet(); }

    ShellOutcome open_default(const std::string&) override { return not_yet(); }

private:
    static ShellFailure not_yet() {
        return {"opening with the system's handlers is not available in this Windows build yet",
                ERROR_CALL_NOT_IMPLEMENTED};
    }
};

}  // namespace

std::shared_ptr<Shell> create_shell() {
    return std::make_shared<Win32Shell>();
}

}  // namespace veltrum::platform
