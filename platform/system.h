#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum::platform {

// An origin as the engine shows it to pages: scheme, host, and port (none: the scheme's
// default port, or a scheme without ports).
struct ServedOrigin {
    std::string scheme;
    std::string host;
    std::optional<uint16_t> port;

    friend bool operator==(const ServedOrigin&, const ServedOrigin&) = default;
};

enum class KnownFolder {
    Home,
    LocalData,  // per-user application data that stays on this machine
    Data,       // per-user application data (roaming where the OS has that notion)
    Config,
    Cache,
    Audio,
    Desktop,
    Document,
    Download,
    Executable,  // the user's own programs, where the system has such a folder
    Font,
    Picture,
    Public,
    Runtime,
    Template,
    Video,
};

// Values of the page contract that depend on the operating system and the web engine. They are
// answered here, in one place, so that the core never guesses.
struct PlatformTraits {
    std::string os_name;         // "linux", "windows", ...
    std::string path_separator;  // "/" or "\\"
    std::string path_delimiter;  // ":" or ";"

    // How a scheme the program serves appears to the page. On WebKitGTK a served scheme keeps
    // its own name (ipc://localhost/...); on WebView2 it appears as https://ipc.localhost/...
    enum class SchemeForm { OwnScheme, HttpsSubdomain };
    SchemeForm scheme_form = SchemeForm::OwnScheme;

    // The origins under which the engine serves the program's scheme `scheme`, in the form of
    // scheme_form: "<scheme>://localhost" for OwnScheme; "https://<scheme>.localhost" and
    // "http://<scheme>.localhost" for HttpsSubdomain. Nothing else is that scheme's: another
    // port, or the web form on an engine that keeps the scheme's own name, is an ordinary site.
    std::vector<ServedOrigin> served_origins(std::string_view scheme) const;

    // The path algebra the page's path commands speak (base/posix_path.h or
    // base/windows_path.h), in step with the separator above.
    enum class PathStyle { Posix, Windows };
    PathStyle path_style = PathStyle::Posix;
};

// The process's current folder, or the system's message for why it cannot be read.
struct CurrentFolder {
    std::optional<std::string> path;
    std::string error;  // set when `path` is empty
};

// System services used by the core. Every member may be called from any thread.
class System {
public:
    virtual ~System() = default;

    virtual const PlatformTraits& traits() const = 0;

    // Fills `out` from the operating system's cryptographic random source. False when the
    // source cannot deliver.
    virtual bool random_bytes(std::span<std::byte> out) = 0;

    // The folder, or nothing when the system has none. Read from the system on every call, so
    // that a folder the user moved is found at its new place.
    virtual std::optional<std::string> known_folder(KnownFolder folder) = 0;
    virtual std::optional<std::string> temp_folder() = 0;
    virtual std::optional<std::string> executable_folder() = 0;
    virtual CurrentFolder current_folder() = 0;

    // The user's interface language as a BCP 47 tag ("en-US"); "en-US" when unknown.
    virtual std::string ui_language() = 0;

    // The value of an environment variable, or nothing when it is not set.
    virtual std::optional<std::string> environment(const std::string& name) = 0;

    // Runs `task` on a new thread named `name` with a stack of `stack_bytes` and waits for it to
    // end. An empty answer means the task ran; otherwise the answer is why the thread could
    // not be started.
    virtual std::string run_on_thread(const std::string& name, std::size_t stack_bytes,
                                      std::function<void()> task) = 0;

    // Creates `path` with every missing parent. An empty answer means success; otherwise the
    // answer is the system's error text.
    virtual std::string create_folders(const std::string& path) = 0;
};

}  // namespace veltrum::platform
