// Launching on a Linux desktop through GLib and GIO: named programs are spawned directly,
// folders go to the freedesktop file manager interface on the session bus, and everything
// else to the default handler the user chose (mimeapps.list, x-scheme-handler/*).
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/shell.h"

namespace veltrum::platform {
namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<char, GFree>;

ShellFailure errno_failure(int code) {
    return {g_strerror(code), code};
}

// The errno value behind a GLib error where there is one, so that every failure carries a
// system error code.
int errno_of(const GError* error) {
    if (error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
            case G_SPAWN_ERROR_FORK:
                return EAGAIN;
            case G_SPAWN_ERROR_READ:
                return EIO;
            case G_SPAWN_ERROR_CHDIR:
                return ENOENT;
            case G_SPAWN_ERROR_ACCES:
                return EACCES;
            case G_SPAWN_ERROR_PERM:
                return EPERM;
            case G_SPAWN_ERROR_TOO_BIG:
                return E2BIG;
            case G_SPAWN_ERROR_NOEXEC:
                return ENOEXEC;
            case G_SPAWN_ERROR_NAMETOOLONG:
                return ENAMETOOLONG;
            case G_SPAWN_ERROR_NOENT:
                return ENOENT;
            case G_SPAWN_ERROR_NOMEM:
                return ENOMEM;
            case G_SPAWN_ERROR_NOTDIR:
                return ENOTDIR;
            case G_SPAWN_ERROR_LOOP:
                return ELOOP;
            case G_SPAWN_ERROR_TXTBUSY:
                return ETXTBSY;
            case G_SPAWN_ERROR_IO:
                return EIO;
            case G_SPAWN_ERROR_NFILE:
                return ENFILE;
            case G_SPAWN_ERROR_MFILE:
                return EMFILE;
            case G_SPAWN_ERROR_INVAL:
                return EINVAL;
            case G_SPAWN_ERROR_ISDIR:
                return EISDIR;
            case G_SPAWN_ERROR_LIBBAD:
                return ELIBBAD;
            default:
                return EIO;
        }
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_NOT_FOUND:
                return ENOENT;
            case G_IO_ERROR_EXISTS:
                return EEXIST;
            case G_IO_ERROR_IS_DIRECTORY:
                return EISDIR;
            case G_IO_ERROR_NOT_DIRECTORY:
                return ENOTDIR;
            case G_IO_ERROR_FILENAME_TOO_LONG:
                return ENAMETOOLONG;
            case G_IO_ERROR_INVALID_ARGUMENT:
                return EINVAL;
            case G_IO_ERROR_PERMISSION_DENIED:
                return EACCES;
            case G_IO_ERROR_NOT_SUPPORTED:
                return EOPNOTSUPP;
            case G_IO_ERROR_TIMED_OUT:
                return ETIMEDOUT;
            default:
                return EIO;
        }
    }
    return EIO;
}

ShellFailure failure_of(const GError* error) {
    return {error->message, errno_of(error)};
}

bool holds_nul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

// Runs in the launched program before it starts: a session of its own, so that it outlives
// the client and its process group. Only async-signal-safe calls are allowed here.
void detach(gpointer) {
    setsid();
}

// The address to hand to GIO: `target` itself when it carries a URI scheme, otherwise the
// file URI of the path (relative paths are taken from the current folder).
std::string uri_for(const std::string& target) {
    CharPtr scheme(g_uri_parse_scheme(target.c_str()));
    if (scheme) {
        return target;
    }
    auto file = gtk::GObjectPtr<GFile>::adopt(g_file_new_for_path(target.c_str()));
    CharPtr uri(g_file_get_uri(file.get()));
    return uri.get();
}

class GioShell final : public Shell {
public:
    ShellOutcome launch_program(const std::string& program, const std::string& argument) override {
        // An argument that begins with "-" would be read as an option of the program, and a
        // NUL would cut it short: neither is ever passed on.
        if (holds_nul(program) || holds_nul(argument) || argument.starts_with('-')) {
            return errno_failure(EINVAL);
        }
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                        nullptr};
        GError* raw = nullptr;
        // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through an intermediate
        // child that it reaps at once, so the program is never our child and never a zombie.
        auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
        if (!g_spawn_async(nullptr, argv, nullptr, flags, detach, nullptr, nullptr, &raw)) {
            ErrorPtr error(raw);
            return failure_of(error.get());
        }
        return std::nullopt;
    }

    bool is_plain_directory(const std::string& path) override {
        struct stat info {};
        return !holds_nul(path) && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    ShellOutcome show_folder(const std::string& path) override {
        if (holds_nul(path)) {
            return errno_failure(EINVAL);
        }
        std::string uri = uri_for_path(path);
        if (show_in_file_manager(uri)) {
            return std::nullopt;
        }
        return launch_default(uri);
    }

    ShellOutcome open_default(const std::string& target) override {
        if (holds_nul(target) || target.empty()) {
            return errno_failure(EINVAL);
        }
        return launch_default(uri_for(target));
    }

private:
    static std::string uri_for_path(const std::string& path) {
        auto file = gtk::GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
        CharPtr uri(g_file_get_uri(file.get()));
        return uri.get();
    }

    // Asks a file manager on the session bus to show the folder. False when there is no bus,
    // no file manager offers the interface, or it refuses.
    static bool show_in_file_manager(const std::string& uri) {
        GError* raw = nullptr;
        auto bus = gtk::GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        if (!bus) {
            ErrorPtr error(raw);
            return false;
        }
        const char* uris[] = {uri.c_str(), nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw);
        if (reply == nullptr) {
            ErrorPtr error(raw);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    static ShellOutcome launch_default(const std::string& uri) {
        GError* raw = nullptr;
        if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
            ErrorPtr error(raw);
            return failure_of(error.get());
        }
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<Shell> create_shell() {
    return std::make_shared<GioShell>();
}

}  // namespace veltrum::platform
