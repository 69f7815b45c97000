/*
 * Tests how AppHandle finds windows by label and lets a worker thread ask them questions that are
 * answered on the main thread. In the first tests std::async plays the worker, and the test thread
 * plays the main thread by waiting for posted work and running it. The later tests send a real
 * command through a Bridge and its pool, pausing it between two promises so that the window or the
 * loop can go away meanwhile. A question that cannot be answered must come back empty and not
 * leave its worker waiting.
 */
#include "bridge/app_handle.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/worker_pool.h"
#include "bridge/bridge.h"
#include "tests/fake/fake_bridge.h"
#include "tests/fake/fake_window.h"

namespace veltrum::bridge {
namespace {

// Gives the window and its web view the same label. The caller holds the owning pointer: dropping
// it ends the window, which the tests on vanished windows rely on. The cast is valid because the
// fake platform makes fake windows.
std::shared_ptr<fake::FakeWindow> make_window(fake::FakePlatform& platform,
                                              const std::string& label) {
    platform::WindowOptions options;
    options.label = label;
    platform::WebViewOptions web_view;
    web_view.label = label;
    auto created = platform.create_window(options, std::move(web_view), {});
    return std::static_pointer_cast<fake::FakeWindow>(created.window);
}

// The platform is declared first because the handle is built with pointers into it and must be
// destroyed before it. The rig is kept apart from the fixture so that a test can also build a
// fresh one for each row of a table.
struct HandleRig {
    fake::FakePlatform platform;
    std::shared_ptr<AppHandle> app =
        std::make_shared<AppHandle>(AppHandle::Parts{&platform.loop(), &platform});
};

struct AppHandleTest : ::testing::Test, HandleRig {};

TEST_F(AppHandleTest, FindsWindowsAndWebViewsByLabelInTheOrderAdded) {
    auto main = make_window(platform, "main");
    auto second = make_window(platform, "second");
    // Adding "second" before "main" tells the order of adding from alphabetical order.
    app->add_window(second);
    app->add_window(main);
    auto lone = std::make_shared<fake::FakeWebView>("inner");
    // This web view belongs to "main" without being the window's own, so removing "main" below has
    // to drop two web views.
    app->add_web_view(lone, "main");

    EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"second", "main"}));
    EXPECT_EQ(app->web_view_labels(), (std::vector<std::string>{"second", "main", "inner"}));
    EXPECT_EQ(app->window("main").lock(), main);
    EXPECT_EQ(app->web_view("main").lock().get(), &main->web_view());
    EXPECT_EQ(app->window_of("inner"), "main");
    EXPECT_TRUE(app->window("other").expired());
    EXPECT_FALSE(app->window_of("other"));

    // Removing a window removes the web views in it, and nothing else.
    app->remove_window("main");
    EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"second"}));
    EXPECT_EQ(app->web_view_labels(), (std::vector<std::string>{"second"}));
}

TEST_F(AppHandleTest, HoldsWindowsWeaklySoTheOwnerDecidesWhenTheyGo) {
    auto window = make_window(platform, "main");
    app->add_window(window);
    // A weak pointer to the web view is taken while the window lives. After the reset it must be
    // expired too, which shows that the handle keeps neither of them alive.
    std::weak_ptr<platform::WebView> web_view = app->web_view("main");
    window.reset();
    EXPECT_TRUE(app->window("main").expired());
    EXPECT_TRUE(web_view.expired());
}

TEST_F(AppHandleTest, AQuestionFromAWorkerIsAnsweredOnTheMainThread) {
    auto window = make_window(platform, "main");
    window->state.maximized = true;
    app->add_window(window);

    auto asked = std::async(std::launch::async, [&] {
        return app->ask_window(app->window("main"), [&](platform::Window& w) {
            // The answer is computed where the window lives.
            EXPECT_TRUE(platform.loop().is_main_thread());
            return w.is_maximized();
        });
    });
    // Without this wait run_posted could find an empty queue, and the get below would then block
    // for good because nobody runs the question.
    platform.event_loop.wait_for_posted();
    platform.event_loop.run_posted();
    EXPECT_EQ(asked.get(), std::optional<bool>(true));

    // On the main thread the work runs at once.
    EXPECT_EQ(app->ask([] { return 7; }), std::optional<int>(7));
}

TEST_F(AppHandleTest, QuestionsThatCannotBeAnsweredAnswerNothingInsteadOfWaiting) {
    using Window = std::shared_ptr<fake::FakeWindow>;
    struct Case {
        const char* name;
        // Prepares the situation on the main thread, before the worker asks.
        std::function<void(HandleRig&, Window&)> before;
        // Whether the main thread still runs what is posted.
        bool loop_runs;
    };
    const Case cases[] = {
        {"the loop has ended", [](HandleRig& t, Window&) { t.platform.event_loop.end(); }, false},
        {"the handle was detached", [](HandleRig& t, Window&) { t.app->detach(); }, false},
        {"the window is going away", [](HandleRig&, Window& w) { w->destroy(); }, true},
        {"the window is gone",
         [](HandleRig& t, Window& w) {
             t.app->remove_window("main");
             w.reset();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps an ended loop or a detached handle out of the next one.
        HandleRig t;
        auto window = make_window(t.platform, "main");
        t.app->add_window(window);
        // Taken before the situation is prepared, like a command that got hold of its window
        // before the window went away.
        std::weak_ptr<platform::Window> weak = window;
        c.before(t, window);
        auto asked = std::async(std::launch::async, [&] {
            return t.app->ask_window(weak, [](platform::Window& w) { return w.title(); });
        });
        // The cases with a vanishing window still wait for a post, so whether the window is there
        // is decided on the main thread. In the other two nobody serves the loop, and the get
        // below returns just because the question gives up by itself.
        if (c.loop_runs) {
            t.platform.event_loop.wait_for_posted();
            t.platform.event_loop.run_posted();
        }
        EXPECT_EQ(asked.get(), std::nullopt);
    }
}

TEST_F(AppHandleTest, AQuestionDroppedWhileQueuedOrFailingAnswersNothing) {
    // Queued first, then the loop ends before it is run.
    auto queued = std::async(std::launch::async, [&] { return app->ask([] { return 1; }); });
    // The question must be in the queue before the loop ends; otherwise this would repeat the case
    // of a loop that had already ended.
    platform.event_loop.wait_for_posted();
    platform.event_loop.end();
    EXPECT_EQ(queued.get(), std::nullopt);

    // Work that throws never lets the exception into the loop.
    EXPECT_EQ(ask_main_thread(platform.event_loop,
                              []() -> int { throw std::runtime_error("no window"); }),
              std::nullopt);
}

// The road of a call: a command on the worker pool reaches its calling window through the
// handle the group was registered with.
struct CommandSeamTest : ::testing::Test {
    // Builds the whole road in the order its parts need: the group in the store, then the bridge,
    // then the window, whose web view takes the bridge's handlers at creation.
    CommandSeamTest() {
        // Runs on the pool thread. It reports that it has started, waits until the test lets it go
        // on, and then asks its calling window.
        auto probe = [this](CommandCall& call) {
            started.set_value();
            go.get_future().wait();
            auto maximized = call.app->ask_window(
                call.site.window, [](platform::Window& w) { return w.is_maximized(); });
            if (!maximized) {
                // The outcome is recorded before the call is answered, so a test can read it even
                // when the answer cannot be delivered.
                seen.set_value(kMainThreadUnreachable);
                return call.resolver.reject(kMainThreadUnreachable);
            }
            seen.set_value(*maximized ? "maximized" : "restored");
            call.resolver.resolve(*maximized);
        };
        EXPECT_FALSE(store->register_group(
            CommandGroup("probe", {{"is_maximized", {Execution::Async, probe}}}), app));
        policy->granted = {"plugin:probe|is_maximized"};
        Bridge::Config config;
        config.invoke_key = fake::kTestInvokeKey;
        config.policy = policy;
        config.store = store;
        config.loop = &platform.loop();
        config.pool = &pool;
        config.traits = platform.system().traits();
        config.errors = &errors;
        config.app = app;
        auto made = Bridge::create(config);
        bridge = std::get<std::shared_ptr<Bridge>>(made);
        platform::WindowOptions options;
        options.label = "main";
        platform::WebViewOptions web_view;
        web_view.label = "main";
        web_view.handlers = bridge->handlers_for("main", "main");
        window = std::static_pointer_cast<fake::FakeWindow>(
            platform.create_window(options, std::move(web_view), {}).window);
        bridge->register_window(window);
        // Gives the web view a page of the same origin that the request in call() names.
        window->fake_web_view().navigate("https://app.test/app");
    }
    // The promises, the window and the bridge are declared after the pool and so destroyed before
    // it. Shutting the pool down here stops it while what a command uses still exists.
    ~CommandSeamTest() override { pool.shutdown(); }

    // Sends the request as a page would; %3A and %7C in the address are ":" and "|", so it names
    // plugin:probe|is_maximized. Returns once the command is running on the pool, so what a test
    // does next happens in the middle of it. It can be used once per test, since the promises can
    // be set just once.
    void call() {
        window->web_view_handlers().scheme_request(
            "ipc",
            {"POST",
             "ipc://localhost/plugin%3Aprobe%7Cis_maximized",
             {{"Content-Type", "application/json"},
              {"Bridge-Invoke-Key", fake::kTestInvokeKey},
              {"Origin", "https://app.test"},
              {"Bridge-Callback", "1"},
              {"Bridge-Error", "2"}},
             ""},
            [this](platform::HttpResponse given) { response = std::move(given); });
        started.get_future().wait();
    }

    // Lets the command go on and serves the loop until the response is in. One round may not be
    // enough, because the window question and the answer can be posted at different times. After
    // the loop has ended this must not be used, as it would wait for work that does not come.
    std::string finish() {
        go.set_value();
        while (!response) {
            platform.event_loop.wait_for_posted();
            platform.event_loop.run_posted();
        }
        return response->body;
    }

    fake::FakePlatform platform;
    base::WorkerPool pool{1};
    std::shared_ptr<AppHandle> app =
        std::make_shared<AppHandle>(AppHandle::Parts{&platform.loop(), &platform});
    std::shared_ptr<fake::FakePolicy> policy = std::make_shared<fake::FakePolicy>();
    std::shared_ptr<GroupStore> store = std::make_shared<GroupStore>();
    // The bridge gets a pointer to this stream, so it is declared before the bridge and outlives
    // the fixture's reference to it.
    std::ostringstream errors;
    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<fake::FakeWindow> window;
    std::promise<void> started, go;
    std::promise<std::string> seen;
    std::optional<platform::HttpResponse> response;
};

TEST_F(CommandSeamTest, AnAsynchronousCommandReadsItsCallingWindow) {
    window->state.maximized = true;
    call();
    EXPECT_EQ(finish(), "true");
    EXPECT_EQ(seen.get_future().get(), "maximized");
}

TEST_F(CommandSeamTest, AWindowClosedWhileTheCommandRunsGivesTheRuntimeError) {
    call();
    // The user closes the window while the command is on the worker pool.
    window->user_close();
    // After the close the bridge forgets the window and the last owning pointer is dropped, so the
    // waiting command is left with a reference to nothing.
    bridge->unregister_window("main");
    window.reset();
    // The body is JSON, so the rejection text arrives with its quotes.
    EXPECT_EQ(finish(), "\"runtime error: failed to receive message from webview\"");
}

TEST_F(CommandSeamTest, TheLoopEndingWhileTheCommandRunsNeverLeavesItWaiting) {
    call();
    platform.event_loop.end();
    // The command is released by hand because finish() would wait for a response that cannot come.
    go.set_value();
    EXPECT_EQ(seen.get_future().get(), kMainThreadUnreachable);
    // The answer itself could not be delivered any more; nothing waits for it.
    EXPECT_FALSE(response);
}

}  // namespace
}  // namespace veltrum::bridge
