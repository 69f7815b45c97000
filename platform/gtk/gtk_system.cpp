// System services on Linux, through GLib.
#include <glib.h>
#include <glib/gstdio.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/xdg_dirs.h"
#include "platform/platform.h"

namespace veltrum::platform {
namespace {

// Null and "" both come back as nullopt, so an empty home folder counts as none at all. variable()
// below does not go through this: a variable that is set but empty stays an empty string there.
std::optional<std::string> non_empty(const char* value) {
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// LocalData and Data share one XDG folder. The switch has no default, so a compiler that checks
// enum switches can point out an unhandled KnownFolder; the return after it serves only values
// outside the listed cases.
xdg::Folder xdg_folder(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::Home:
            return xdg::Folder::Home;
        case KnownFolder::LocalData:
        case KnownFolder::Data:
            return xdg::Folder::Data;
        case KnownFolder::Config:
            return xdg::Folder::Config;
        case KnownFolder::Cache:
            return xdg::Folder::Cache;
        case KnownFolder::Runtime:
            return xdg::Folder::Runtime;
        case KnownFolder::Executable:
            return xdg::Folder::Executable;
        case KnownFolder::Font:
            return xdg::Folder::Font;
        case KnownFolder::Audio:
            return xdg::Folder::Music;
        case KnownFolder::Desktop:
            return xdg::Folder::Desktop;
        case KnownFolder::Document:
            return xdg::Folder::Document;
        case KnownFolder::Download:
            return xdg::Folder::Download;
        case KnownFolder::Picture:
            return xdg::Folder::Picture;
        case KnownFolder::Public:
            return xdg::Folder::Public;
        case KnownFolder::Template:
            return xdg::Folder::Template;
        case KnownFolder::Video:
            return xdg::Folder::Video;
    }
    return xdg::Folder::Home;
}

// The process's real environment. GLib's own folder functions remember their first answer for
// the whole run; these read the variables and user-dirs.dirs again on every call.
class ProcessEnvironment final : public xdg::Environment {
public:
    // A string_view need not end in a NUL, so the name is copied into a string before g_getenv
    // reads it.
    std::optional<std::string> variable(std::string_view name) const override {
        const char* value = g_getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::optional<std::string> account_home() const override { return non_empty(g_get_home_dir()); }
    std::optional<std::string> read_file(const std::string& path) const override {
        return xdg::read_small_file(path, std::size_t{64} * 1024);
    }
};

// Failures are reported by value: run_on_thread and create_folders answer an empty string for
// success and a message otherwise, while the folder lookups answer nullopt.
class GlibSystem final : public System {
public:
    GlibSystem() {
        m_traits.os_name = "linux";
        m_traits.path_separator = "/";
        m_traits.path_delimiter = ":";
        m_traits.path_style = PlatformTraits::PathStyle::Posix;
        m_traits.scheme_form = PlatformTraits::SchemeForm::OwnScheme;
    }

    // The reference points into this object and is valid only as long as it lives.
    const PlatformTraits& traits() const override { return m_traits; }

    // getrandom may deliver fewer bytes than asked, so the loop continues behind what it has: if
    // 256 of 600 bytes came, the next call asks for 344 at offset 256. After false, the front of
    // `out` may already be overwritten. An empty span succeeds without a call.
    bool random_bytes(std::span<std::byte> out) override {
        std::size_t filled = 0;
        while (filled < out.size()) {
            ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
            if (got < 0) {
                // A signal arrived before any byte was delivered; `filled` is unchanged, so the
                // same request is repeated.
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            filled += static_cast<std::size_t>(got);
        }
        return true;
    }

    std::optional<std::string> known_folder(KnownFolder folder) override {
        return xdg::find(xdg_folder(folder), m_environment);
    }

    std::optional<std::string> temp_folder() override {
        return xdg::find(xdg::Folder::Temp, m_environment);
    }

    std::optional<std::string> executable_folder() override {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) {
            return std::nullopt;
        }
        // readlink writes no terminating NUL, so only `length` says where the path ends.
        std::string path(buffer, static_cast<std::size_t>(length));
        auto slash = path.rfind('/');
        return slash == std::string::npos ? std::nullopt : std::optional(path.substr(0, slash));
    }

    // getcwd itself rather than g_get_current_dir, which answers "/" when the folder cannot be
    // read (for example after it was removed): a path resolved against that would be wrong.
    // A failure answers the system's message for errno (a removed folder: "No such file or
    // directory").
    CurrentFolder current_folder() override {
        std::string buffer(256, '\0');
        while (getcwd(buffer.data(), buffer.size()) == nullptr) {
            // Saved at once, since later calls may change errno.
            const int error = errno;
            // Only ERANGE, a buffer too small, is worth another try. The size is tested before
            // doubling, so 256 grows to 512 and so on, and the last attempt is made with 2 MiB.
            if (error != ERANGE || buffer.size() > (1u << 20)) {
                return {std::nullopt, g_strerror(error)};
            }
            buffer.resize(buffer.size() * 2);
        }
        // Drops the unused NULs behind the path: "/home" in the 256-byte buffer becomes a string
        // of length 5.
        buffer.resize(std::strlen(buffer.c_str()));
        if (buffer.empty()) {
            return {std::nullopt, g_strerror(ENOENT)};
        }
        return {buffer, {}};
    }

    std::string ui_language() override {
        // The first entry of the locale list, "en_US.UTF-8@euro" style, as a BCP 47 tag.
        const char* const* names = g_get_language_names();
        for (; names && *names; ++names) {
            std::string name = *names;
            if (name == "C" || name == "POSIX") {
                continue;
            }
            // Cuts at whichever of the two comes first; with neither, the whole name stays.
            // "de_DE.UTF-8" becomes "de_DE" here and "de-DE" after the loop.
            name = name.substr(0, name.find_first_of(".@"));
            for (char& c : name) {
                if (c == '_') {
                    c = '-';
                }
            }
            if (!name.empty()) {
                return name;
            }
        }
        return "en-US";
    }

    std::optional<std::string> environment(const std::string& name) override {
        const char* value = g_getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    // Blocks the caller until `task` has run on the new thread. The task must not throw, as
    // nothing on that thread catches.
    std::string run_on_thread(const std::string& name, std::size_t stack_bytes,
                              std::function<void()> task) override {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        int error = pthread_attr_setstacksize(&attributes, stack_bytes);
        struct Start {
            std::string name;
            std::function<void()> task;
        } launch{name.substr(0, 15), std::move(task)};
        pthread_t thread;
        // A refused stack size skips the creation and is reported below. The pthread calls return
        // their error code instead of setting errno.
        if (error == 0) {
            error = pthread_create(
                &thread, &attributes,
                [](void* data) -> void* {
                    auto* self = static_cast<Start*>(data);
                    pthread_setname_np(pthread_self(), self->name.c_str());
                    self->task();
                    return nullptr;
                },
                &launch);
        }
        pthread_attr_destroy(&attributes);
        if (error != 0) {
            return std::strerror(error);
        }
        // The thread works on `launch` through a pointer into this stack frame, so the function
        // must not return before the thread ends.
        pthread_join(thread, nullptr);
        return {};
    }

    // A folder that already exists counts as success and keeps its mode; 0700 applies only to
    // those created here.
    std::string create_folders(const std::string& path) override {
        if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
            return std::string("cannot create folder ") + path + ": " + std::strerror(errno);
        }
        return {};
    }

private:
    PlatformTraits m_traits;
    ProcessEnvironment m_environment;
};

}  // namespace

std::unique_ptr<System> create_system() {
    return std::make_unique<GlibSystem>();
}

}  // namespace veltrum::platform
