// A stand-in for a program of the shell's program table (built as firefox.exe for the Win32
// shell tests): it writes the command line it was given and its arguments as the C runtime
// splits them into the file that VELTRUM_STANDIN_OUTPUT names, one per line in UTF-8, then
// signals the event that VELTRUM_STANDIN_EVENT names.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::wstring variable(const wchar_t* name) {
    wchar_t value[32768] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return std::wstring(value, length < 32768 ? length : 0);
}

}  // namespace

int wmain() {
    const std::wstring output = variable(L"VELTRUM_STANDIN_OUTPUT");
    const std::wstring event = variable(L"VELTRUM_STANDIN_EVENT");
    if (output.empty() || event.empty()) {
        return 2;
    }
    std::string text = utf8(GetCommandLineW()) + "\n";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        text += utf8(arguments[i]) + "\n";
    }
    LocalFree(arguments);
    HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, event.c_str());
    if (done != nullptr) {
        SetEvent(done);
        CloseHandle(done);
    }
    return 0;
}
