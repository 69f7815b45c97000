// System services on Windows, through Win32 and the shell's known folders.
// windows.h first: the other system headers build on its types.
#include <windows.h>

#include <bcrypt.h>
#include <ntsecapi.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_folders.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

using win32::narrow;
using win32::system_message;
using win32::wide;

// Calls a Win32 function that fills a buffer of `size` characters and answers the length it
// wrote, or the size it needs when the buffer is too small, or 0 on failure.
template <typename Fill>
std::optional<std::wstring> read_sized(Fill fill) {
    std::wstring buffer(MAX_PATH, L'\0');
    // The text can grow between two calls, for example when another thread changes the current
    // folder, so a size answered once is no guarantee. After eight rounds the result is nothing.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::nullopt;
        }
        // On success the length leaves out the NUL, so it is below the buffer size; an equal or
        // larger number is the size the function asks for.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // With 260 characters offered and 300 asked for, the next round offers 301.
        buffer.resize(static_cast<std::size_t>(length) + 1);
    }
    return std::nullopt;
}

// Carries the task through the one pointer that CreateThread hands to its thread. It lives on the
// stack of run_on_thread, which waits for the thread to end.
struct ThreadStart {
    std::function<void()> task;
};

DWORD WINAPI run_thread_task(LPVOID parameter) {
    auto* start = static_cast<ThreadStart*>(parameter);
    start->task();
    return 0;
}

class Win32System final : public System {
public:
    Win32System() {
        m_traits.os_name = "windows";
        m_traits.path_separator = "\\";
        m_traits.path_delimiter = ";";
        m_traits.path_style = PlatformTraits::PathStyle::Windows;
        m_traits.scheme_form = PlatformTraits::SchemeForm::HttpsSubdomain;
    }

    const PlatformTraits& traits() const override { return m_traits; }

    // The system's preferred generator; the older RtlGenRandom (advapi32's SystemFunction036)
    // when that fails.
    bool random_bytes(std::span<std::byte> out) override {
        std::size_t filled = 0;
        while (filled < out.size()) {
            // The length parameter is a 32-bit ULONG, so a large request is served in chunks of at
            // most 1 GiB: 2.5 GiB takes rounds of 1, 1 and 0.5 GiB. An empty span succeeds without
            // a call.
            const ULONG chunk =
                static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1u << 30));
            auto* bytes = reinterpret_cast<PUCHAR>(out.data() + filled);
            if (!BCRYPT_SUCCESS(
                    BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) &&
                !RtlGenRandom(bytes, chunk)) {
                // Earlier chunks may already be written here, so after false the content of `out`
                // must not be used as a whole.
                return false;
            }
            filled += chunk;
        }
        return true;
    }

    std::optional<std::string> known_folder(KnownFolder folder) override {
        const KNOWNFOLDERID* id = win32::known_folder_id(folder);
        // A null id means the folder has no Windows counterpart to ask for.
        if (id == nullptr) {
            return std::nullopt;
        }
        return win32::read_known_folder(*id);
    }

    // The user's temporary folder as the system reports it, ending in a separator.
    // GetTempPath2W where the system has it (Windows 11 and newer builds of 10).
    std::optional<std::string> temp_folder() override {
        using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
        // Looked up at run time, because a direct import would keep the program from starting on
        // systems without the function. Being static, the lookup happens once, on the first call.
        static const auto get_temp_path_2 = reinterpret_cast<GetTempPath2>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
        auto path = read_sized([](wchar_t* buffer, DWORD size) {
            return get_temp_path_2 ? get_temp_path_2(size, buffer) : GetTempPathW(size, buffer);
        });
        if (!path || path->empty()) {
            return std::nullopt;
        }
        return narrow(*path);
    }

    // The folder comes from the path of the running program's own file: "C:\Apps\tool.exe" gives
    // "C:\Apps", without a trailing separator.
    std::optional<std::string> executable_folder() override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                return std::nullopt;
            }
            // When the buffer is too small, this function cuts the path and answers the buffer
            // size instead of the size it needs. That is why read_sized does not fit here and the
            // buffer is doubled instead.
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            // From 260 characters, seven doublings give 33,280, which is past the longest path
            // Windows supports, so a further round could not help.
            if (buffer.size() >= 32768) {
                return std::nullopt;
            }
            buffer.resize(buffer.size() * 2);
        }
        const auto slash = buffer.find_last_of(L"\\/");
        if (slash == std::wstring::npos) {
            return std::nullopt;
        }
        return narrow(std::wstring_view(buffer).substr(0, slash));
    }

    // A failure puts the system's message in the second field and leaves the path empty; on
    // success the message is the empty one.
    CurrentFolder current_folder() override {
        auto path = read_sized(
            [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
        if (!path) {
            return {std::nullopt, system_message(GetLastError())};
        }
        return {narrow(*path), {}};
    }

    // The user's default interface language as a locale name ("en-US"); a neutral name ("de")
    // where the system has only that.
    std::string ui_language() override { return win32::locale_name(GetUserDefaultUILanguage()); }

    std::optional<std::string> environment(const std::string& name) override {
        auto wide_name = wide(name);
        // "=" separates name and value in the environment block, so a name that holds one is
        // treated as not set, as are an empty name and one that wide refuses.
        if (!wide_name || wide_name->empty() || wide_name->find(L'=') != std::wstring::npos) {
            return std::nullopt;
        }
        // A variable that is set but empty also answers 0. Clearing the last error first keeps an
        // old ERROR_ENVVAR_NOT_FOUND from making it look unset.
        SetLastError(ERROR_SUCCESS);
        std::wstring buffer(256, L'\0');
        for (int attempt = 0; attempt < 8; ++attempt) {
            const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), buffer.data(),
                                                         static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                    return std::nullopt;
                }
                return std::string();
            }
            if (length < buffer.size()) {
                buffer.resize(length);
                return narrow(buffer);
            }
            // Here the answer for a short buffer already counts the NUL: a value of 300 characters
            // answers 301, and the next call returns 300, which is below the new size.
            buffer.resize(length);
        }
        return std::nullopt;
    }

    // Blocks the caller until the task has finished. An empty result means the task ran; otherwise
    // it holds the system's message, no thread was made and the task was not started.
    std::string run_on_thread(const std::string& /*name*/, std::size_t stack_bytes,
                              std::function<void()> task) override {
        ThreadStart start{std::move(task)};
        // The size is the reservation, so the thread has that much stack to grow into.
        HANDLE thread = CreateThread(nullptr, stack_bytes, run_thread_task, &start,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == nullptr) {
            return system_message(GetLastError());
        }
        // `start` sits on this stack frame and the thread reads it, so returning earlier would
        // leave the thread with a dangling pointer.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return {};
    }

    // Creates the folder and each missing parent, from the root down.
    std::string create_folders(const std::string& path) override {
        auto target = wide(path);
        if (!target || target->empty()) {
            return "invalid folder name: " + path;
        }
        std::wstring& full = *target;
        // The search below splits at backslashes alone, so forward slashes are turned into them
        // first.
        for (auto& c : full) {
            if (c == L'/') {
                c = L'\\';
            }
        }
        std::size_t position = 0;
        // Each round takes a longer prefix: "C:\a\b" gives "C:", "C:\a" and then the whole path,
        // when find answers npos and the loop ends after that part.
        while (position != std::wstring::npos) {
            position = full.find(L'\\', position + 1);
            const std::wstring part = full.substr(0, position);
            // A bare drive cannot be created, and a prefix ending in a separator adds no new
            // folder: for "C:\a\" the part "C:\a" was handled a round earlier.
            if (part.empty() || part.back() == L':' || part.back() == L'\\') {
                continue;
            }
            const DWORD attributes = GetFileAttributesW(part.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES) {
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    return "not a folder: " + narrow(part);
                }
                continue;
            }
            // Another process may create the folder between the attribute check and this call, so
            // ERROR_ALREADY_EXISTS does not count as a failure.
            if (!CreateDirectoryW(part.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                return system_message(GetLastError());
            }
        }
        return {};
    }

private:
    PlatformTraits m_traits;
};

}  // namespace

std::unique_ptr<System> create_system() {
    return std::make_unique<Win32System>();
}

}  // namespace veltrum::platform
