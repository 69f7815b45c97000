#include "app/startup.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "app/context.h"
#include "app/fatal.h"
#include "app/invoke_key.h"
#include "app/main_window.h"
#include "platform/platform.h"

namespace veltrum::app {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Builds the compiled-in context on a thread of its own with an 8 MiB stack and waits for it.
ApplicationContext build_context(platform::System& system) {
    ContextResult result;
    std::string failure;
    auto spawn_error = system.run_on_thread("generated-context", kContextStackBytes, [&]() {
        try {
            result = create_application_context();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error";
        }
    });
    if (!spawn_error.empty()) {
        fatal("unable to create thread with 8MiB stack: " + spawn_error);
    }
    if (!failure.empty() || !result.context) {
        fatal("creating the generated application context failed: " +
              (failure.empty() ? result.error : failure));
    }
    return std::move(*result.context);
}

// The running client: owns the platform, the context and the windows for the whole run.
class Application {
public:
    Application(std::shared_ptr<platform::System> system, std::string invoke_key,
                ApplicationContext context, std::unique_ptr<platform::Platform> platform)
        : m_system(std::move(system)),
          m_invoke_key(std::move(invoke_key)),
          m_context(std::move(context)),
          m_platform(std::move(platform)) {}

    int run() {
        return m_platform->loop().run([this]() { on_loop_ready(); });
    }

    // Windows are released before the platform goes.
    ~Application() { m_windows.clear(); }

private:
    void on_loop_ready() {
        bool first = true;
        for (const auto& config : m_context.config.app.windows) {
            if (!config.create) {
                continue;
            }
            platform::WindowHandlers handlers;
            handlers.destroyed = [this, label = config.label]() { on_window_destroyed(label); };
            auto created =
                create_window(*m_platform, m_context, config, {}, std::move(handlers), first);
            first = false;
            if (!created.window) {
                fatal("Failed to setup app: " + created.error);
            }
            m_windows.push_back(created.window);
        }
        // The application's own set-up step does nothing here.
    }

    void on_window_destroyed(const std::string& label) {
        std::erase_if(m_windows, [&](const auto& window) { return window->label() == label; });
        if (m_windows.empty()) {
            // Nothing in this client prevents the exit once the last window is gone.
            m_platform->loop().quit(0);
        }
    }

    std::shared_ptr<platform::System> m_system;
    std::string m_invoke_key;
    ApplicationContext m_context;
    std::unique_ptr<platform::Platform> m_platform;
    std::vector<std::shared_ptr<platform::Window>> m_windows;
};

}  // namespace

void run_application() {
    std::shared_ptr<platform::System> system = platform::create_system();
    auto invoke_key = make_invoke_key(*system);
    if (!invoke_key) {
        fatal("cannot obtain random bytes from the operating system for the invoke key");
    }
    ApplicationContext context = build_context(*system);

    auto started = platform::create_platform(system);
    if (!started.platform) {
        fatal("error while running the application: " + started.error);
    }
    int exit_code = 0;
    {
        Application application(system, std::move(*invoke_key), std::move(context),
                                std::move(started.platform));
        exit_code = application.run();
    }
    std::exit(exit_code);
}

}  // namespace veltrum::app
