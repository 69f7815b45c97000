#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/http.h"

namespace veltrum::platform {

// Started: a load of the top document began (it may still be cancelled or fail). Committed: the
// new document replaced the old one; nothing of the old document runs any more. Finished: the
// load ended.
// Files dragged onto a web view from another program. Positions are physical pixels from the
// top-left corner of the web view (which fills its window's client area); paths are local file
// paths (files offered by address only are left out).
struct FileDrag {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Enter;
    std::vector<std::string> paths;  // Enter and Drop
    int32_t x = 0;                   // Enter, Over and Drop
    int32_t y = 0;
};

enum class PageLoadStage { Started, Committed, Finished };

// What the web view tells its owner. Every handler runs on the main thread. Unset handlers
// are simply not called.
struct WebViewHandlers {
    // Requests of the schemes named in WebViewOptions::schemes. A request that the engine cannot
    // turn into an HttpRequest is answered 400 "Bad Request" by the backend without reaching
    // this handler.
    std::function<void(const std::string& scheme, HttpRequest, SchemeResponder)> scheme_request;
    // The longest request body read for scheme_request. Bodies are read without blocking the
    // event loop; reading stops past this many bytes, and the request then reaches the handler
    // with HttpRequest::body_too_large set.
    std::size_t max_request_body = std::size_t{64} * 1024 * 1024;
    // What the page's console shows for a text over max_request_body posted on the message
    // channel. The backend may refuse such a text in the page, before it is copied across to
    // the program (a text longer than the limit in UTF-16 code units is longer in UTF-8 bytes
    // too); the message handler refuses the rest.
    std::string request_too_large_text;

    // A text posted by the top document on the message channel, with the URL of that document
    // as the engine knows it (never as page script claims it). Subframes cannot post.
    std::function<void(std::string text, std::string document_url)> message;

    // Every top-level navigation is announced here before it starts. Answer false to cancel.
    std::function<bool(const std::string& url)> navigation;

    // An address that a page of this web view, or of a popup window it opened, asked for and
    // that the web view does not show itself: a new window asked for by a frame whose origin
    // is not its top document's, a link meant for a new window inside a popup, a new window or
    // a top document navigation to a scheme the engine cannot show (mailto:, tel: and the
    // like). The page stays where it is; the owner decides whether the address goes to the
    // system's handler.
    std::function<void(const std::string& address)> open_externally;

    // Page loads of the top document.
    std::function<void(PageLoadStage, const std::string& url)> page_load;

    // The top document called window.close(). The backend has already removed the web view
    // from its window; the window itself stays.
    std::function<void()> close_requested;

    // --- File drag and drop (WebViewOptions::drag_drop) -----------------------------------
    // Drags of files from another program: enter (once the files are known), over (as the
    // pointer moves), drop or leave. The page gets no HTML drag events for them and the engine
    // never opens a dropped file; the drop is always reported to the source as done. Drags
    // that start inside the page, and drags of anything but files, stay the page's own.
    std::function<void(const FileDrag&)> file_drag;
};

struct WebViewOptions {
    std::string label;
    // Folder that holds the engine's profile (cookies, storage, cache). Must exist.
    std::string data_folder;
    // Schemes the program serves to this web view, in registration order.
    std::vector<std::string> schemes;
    std::optional<std::string> user_agent;
    bool devtools = false;
    bool zoom_hotkeys = false;
    bool drag_drop = true;
    bool incognito = false;
    // Open the engine to automation (WebDriver). Only honoured for the first web view of a run.
    bool automation = false;
    WebViewHandlers handlers;
};

// A system web view filling the client area of its window.
//
// The backend itself registers the first document-start script, the message-channel script,
// which defines the page's frozen `ipc` object whose postMessage(text) feeds
// WebViewHandlers::message; scripts added through add_document_start_script() follow it.
//
// Every member must be called on the main thread. The object stays valid after the engine
// view is gone (for example after window.close()); its operations then do nothing.
class WebView {
public:
    virtual ~WebView() = default;

    virtual const std::string& label() const = 0;

    // Adds a script that runs at the start of every document of this web view and of its
    // frames, before the document's own scripts, in the order added. `done` runs once the
    // engine has taken the script; only then may the next script be added.
    virtual void add_document_start_script(const std::string& source,
                                           std::function<void()> done) = 0;

    // Runs `source` in the current top document, later, in the order of the requests. The
    // result is not used.
    virtual void evaluate_script(const std::string& source) = 0;

    // Runs `statements` as evaluate_script does, in the same order of requests. The text is
    // statements alone, as join_statements (platform/script_batch.h) takes them: a backend may
    // join the ones requested in one turn of its event loop into a single script, which costs
    // the engine far less than one script each when many answers come at once. One that throws
    // does not keep the next from running. By default each runs as a script of its own.
    virtual void evaluate_statements(const std::string& statements) { evaluate_script(statements); }

    // Runs `body` as the body of a function in the current top document, with one parameter
    // per argument, named by its first member and holding its second as a string; later, in
    // the order of the requests, evaluate_script's included. The result is not used. The body
    // stays the same text from call to call, so the engine compiles it once, and a long text
    // reaches the page as a string without being parsed as source.
    virtual void call_script_function(
        const std::string& body, std::vector<std::pair<std::string, std::string>> arguments) = 0;

    // The address of the current top document, or empty text.
    virtual std::string url() const = 0;

    virtual void navigate(const std::string& url) = 0;

    // False once the engine's view has been destroyed.
    virtual bool alive() const = 0;

    // --- Placement --------------------------------------------------------------------------
    // The web view's rectangle within its window's client area, in physical pixels; zero once
    // the engine's view is gone.
    virtual PhysicalPosition position() const = 0;
    virtual PhysicalSize size() const = 0;
};

}  // namespace veltrum::platform
