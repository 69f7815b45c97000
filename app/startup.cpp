#include "app/startup.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/capabilities/capability_set.h"
#include "app/command_groups.h"
#include "app/context.h"
#include "app/fatal.h"
#include "app/invoke_key.h"
#include "app/main_window.h"
#include "base/worker_pool.h"
#include "bridge/bridge.h"
#include "bridge/events.h"
#include "bridge/window_events.h"
#include "commands/resource_table.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace veltrum::app {
namespace {

constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;

// Builds the compiled-in context on a thread of its own with an 8 MiB stack and waits for it.
ApplicationContext build_context(platform::System& system) {
    ContextResult result;
    std::string failure;
    auto spawn_error = system.run_on_thread("generated-context", kContextStackBytes, [&]() {
        try {
            result = create_application_context(system.traits());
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

// The application state: the owner of the platform, the context, the bridge and the windows
// for the whole run. The command groups see it through its handle, which owns none of these.
class Application final {
public:
    Application(std::string invoke_key, ApplicationContext context,
                std::shared_ptr<platform::System> system,
                std::unique_ptr<platform::Platform> platform)
        : m_invoke_key(std::move(invoke_key)),
          m_context(std::move(context)),
          m_system(std::move(system)),
          m_platform(std::move(platform)),
          m_resources(std::make_shared<commands::ResourceTables>(
              commands::system_rid_source(*m_system, &fatal))),
          m_pool(std::max(2u, std::thread::hardware_concurrency())),
          m_store(std::make_shared<bridge::GroupStore>()),
          m_pending(std::make_shared<bridge::PendingData>(
              commands::system_rid_source(*m_system, &fatal))),
          m_app(std::make_shared<bridge::AppHandle>(
              bridge::AppHandle::Parts{&m_platform->loop(), m_platform.get()})) {
        m_app->set_resources(m_resources);
        m_app->set_pending(m_pending);
        m_app->set_events(std::make_shared<bridge::EventEmitter>(m_app));
    }

    ~Application() { m_app->detach(); }

    // Registers the groups and makes the bridge. Answers the first failure.
    std::optional<std::string> build() {
        m_opener = add_builder_groups(*m_store, platform::create_shell());
        const auto& traits = m_system->traits();
        // Test builds may open further windows like the first (the test group's open_window).
        auto open_window = [this](const std::string& label) -> std::optional<std::string> {
            if (m_context.config.app.windows.empty()) {
                return "no window is configured";
            }
            WindowConfig config = m_context.config.app.windows.front();
            config.label = label;
            return create_main_window(config, false);
        };
        if (auto failed = register_core_groups(*m_store, m_app, m_context, m_system, m_pending,
                                               open_window)) {
            return failed;
        }
        bridge::PageScriptOptions scripts;
        scripts.freeze_prototype = m_context.config.app.security.freeze_prototype;
        scripts.global_api = m_context.config.app.global_api;
        scripts.group_page_apis = m_context.group_page_api_scripts;
        auto created = bridge::Bridge::create({.invoke_key = m_invoke_key,
                                               .policy = m_context.capabilities,
                                               .store = m_store,
                                               .loop = &m_platform->loop(),
                                               .pool = &m_pool,
                                               .traits = traits,
                                               .page_scripts = std::move(scripts),
                                               .errors = &std::cerr,
                                               .pending = m_pending,
                                               .app = m_app});
        if (auto* error = std::get_if<std::string>(&created)) {
            return *error;
        }
        m_bridge = std::get<std::shared_ptr<bridge::Bridge>>(std::move(created));
        return std::nullopt;
    }

    int run() {
        int exit_code = m_platform->loop().run([this]() { on_loop_ready(); });
        // Leaving the loop: commands still running finish (a question to the main thread now
        // answers nothing), then every window goes.
        m_pool.shutdown();
        m_app->detach();
        m_windows.clear();
        // Whatever commands created is released before the process ends.
        m_resources->application().clear();
        return exit_code;
    }

private:
    void on_loop_ready() {
        bool first = true;
        for (const auto& config : m_context.config.app.windows) {
            if (!config.create) {
                continue;
            }
            if (auto error = create_main_window(config, first)) {
                fatal("Failed to setup app: " + *error);
            }
            first = false;
        }
        // The application's own set-up step does nothing in this client.
    }

    std::optional<std::string> create_main_window(const WindowConfig& config, bool first) {
        // A window and its web view share the label.
        const std::string& label = config.label;
        auto scripts = m_bridge->scripts_for(label, label);
        if (auto* error = std::get_if<std::string>(&scripts)) {
            return "cannot make the page scripts: " + *error;
        }
        WebViewBridging bridging;
        bridging.handlers = m_bridge->handlers_for(label, label);
        // window.close() ends the web view but not its window: its table goes with it.
        bridging.handlers.close_requested =
            [this, label, closed = std::move(bridging.handlers.close_requested)]() {
                if (closed) {
                    closed();
                }
                m_resources->release_web_view(label);
            };
        // Addresses that the web view leaves to the system (gtk_navigation.h) follow the shell
        // group's rules, launched on the worker pool as the group's open is.
        bridging.handlers.open_externally = [this](const std::string& address) {
            open_externally(address);
        };
        bridging.scripts = std::get<std::vector<std::string>>(std::move(scripts));
        bridging.attached = [this](const std::shared_ptr<platform::Window>& window) {
            m_bridge->register_window(window);
        };
        platform::WindowHandlers handlers;
        handlers.destroyed = [this, label]() { on_window_destroyed(label); };
        // Resize, move, focus and the other window events reach the pages and native
        // listeners; the window manager's close asks the event system first. Files dragged
        // onto the web view go to its label, which is the window's own.
        auto events = m_app->events();
        bridge::add_window_events(handlers, events, label);
        bridge::add_drag_events(bridging.handlers, events, label, label, true);

        auto created = create_window(*m_platform, m_context, config, std::move(bridging),
                                     std::move(handlers), first);
        if (!created.window) {
            return created.error;
        }
        m_windows.push_back(created.window);
        events->emit(bridge::builtin_event::kWindowCreated, Json{{"label", label}});
        events->emit(bridge::builtin_event::kWebviewCreated, Json{{"label", label}});
        return std::nullopt;
    }

    void open_externally(const std::string& address) {
        auto opener = m_opener;
        if (!opener) {
            return;
        }
        // Nobody waits for the outcome: a refusal or failure is one line on the error stream.
        (void)m_pool.submit([opener, address]() {
            if (auto error = opener->open(address, std::nullopt)) {
                std::cerr << "an address the page asked for was not opened: " << *error
                          << std::endl;
            }
        });
    }

    void on_window_destroyed(const std::string& label) {
        m_bridge->unregister_window(label);
        // The web view and its window share the label; their tables end with them.
        m_resources->release_web_view(label);
        m_resources->release_window(label);
        std::erase_if(m_windows, [&](const auto& window) { return window->label() == label; });
        if (m_windows.empty()) {
            // Nothing in this client prevents the exit once the last window is gone.
            m_platform->loop().quit(0);
        }
    }

    std::string m_invoke_key;
    ApplicationContext m_context;
    std::shared_ptr<platform::System> m_system;
    std::unique_ptr<platform::Platform> m_platform;
    std::shared_ptr<commands::ResourceTables> m_resources;
    base::WorkerPool m_pool;
    std::shared_ptr<bridge::GroupStore> m_store;
    std::shared_ptr<bridge::PendingData> m_pending;
    std::shared_ptr<bridge::AppHandle> m_app;
    std::shared_ptr<bridge::Bridge> m_bridge;
    std::shared_ptr<commands::ShellOpener> m_opener;
    std::vector<std::shared_ptr<platform::Window>> m_windows;
};

}  // namespace

void run_application() {
    install_terminate_handler();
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
        auto application = std::make_unique<Application>(std::move(*invoke_key), std::move(context),
                                                         system, std::move(started.platform));
        if (auto error = application->build()) {
            fatal("error while running the application: " + *error);
        }
        exit_code = application->run();
    }
    std::exit(exit_code);
}

}  // namespace veltrum::app
