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

#include "platform/platform.h"

namespace veltrum::platform {
namespace {

std::optional<std::string> non_empty(const char* value) {
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

class GlibSystem final : public System {
public:
    GlibSystem() {
        m_traits.os_name = "linux";
        m_traits.path_separator = "/";
        m_traits.path_delimiter = ":";
        m_traits.scheme_form = PlatformTraits::SchemeForm::OwnScheme;
    }

    const PlatformTraits& traits() const override { return m_traits; }

    bool random_bytes(std::span<std::byte> out) override {
        std::size_t filled = 0;
        while (filled < out.size()) {
            ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
            if (got < 0) {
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
        switch (folder) {
            case KnownFolder::Home:
                return non_empty(g_get_home_dir());
            case KnownFolder::LocalData:
            case KnownFolder::Data:
                // $XDG_DATA_HOME, else ~/.local/share.
                return non_empty(g_get_user_data_dir());
            case KnownFolder::Config:
                return non_empty(g_get_user_config_dir());
            case KnownFolder::Cache:
                return non_empty(g_get_user_cache_dir());
            case KnownFolder::Runtime:
                return non_empty(g_getenv("XDG_RUNTIME_DIR"));
            case KnownFolder::Font: {
                auto data = known_folder(KnownFolder::Data);
                return data ? std::optional(*data + "/fonts") : std::nullopt;
            }
            case KnownFolder::Audio:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
            case KnownFolder::Desktop:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
            case KnownFolder::Document:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
            case KnownFolder::Download:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
            case KnownFolder::Picture:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
            case KnownFolder::Public:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
            case KnownFolder::Template:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
            case KnownFolder::Video:
                return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
        }
        return std::nullopt;
    }

    std::optional<std::string> temp_folder() override { return non_empty(g_get_tmp_dir()); }

    std::optional<std::string> executable_folder() override {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) {
            return std::nullopt;
        }
        std::string path(buffer, static_cast<std::size_t>(length));
        auto slash = path.rfind('/');
        return slash == std::string::npos ? std::nullopt : std::optional(path.substr(0, slash));
    }

    std::optional<std::string> current_folder() override {
        char* cwd = g_get_current_dir();
        std::optional<std::string> result = non_empty(cwd);
        g_free(cwd);
        return result;
    }

    std::string ui_language() override {
        // The first entry of the locale list, "en_US.UTF-8@euro" style, as a BCP 47 tag.
        const char* const* names = g_get_language_names();
        for (; names && *names; ++names) {
            std::string name = *names;
            if (name == "C" || name == "POSIX") {
                continue;
            }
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
        pthread_join(thread, nullptr);
        return {};
    }

    std::string create_folders(const std::string& path) override {
        if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
            return std::string("cannot create folder ") + path + ": " + std::strerror(errno);
        }
        return {};
    }

private:
    PlatformTraits m_traits;
};

}  // namespace

std::unique_ptr<System> create_system() {
    return std::make_unique<GlibSystem>();
}

}  // namespace veltrum::platform
