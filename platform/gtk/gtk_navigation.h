#pragma once

// What the GTK web views and their popups answer when a page asks for a new window or for an
// address the engine cannot show. The rules are kept here, apart from the views' other wiring:
//
// - A new window opens as a popup only when the request comes from a document of the same
//   origin as the requesting view's top document. The engine's request does not say which
//   frame asked; its Referer header does, since the engine sets it from the asking document
//   and a page can only withhold it, never choose it. A request without one, or with one of
//   another origin (a frame of another site), goes to the system's handler instead, and so
//   does a new window for a scheme the engine cannot show (window.open("tel:...")).
// - Inside a popup, a link meant for a new window goes to the system's handler.
// - A top document navigation to a scheme the engine cannot show (mailto:, tel: and the like)
//   fails in the engine without leaving the page; the address then goes to the system's
//   handler, and no error page replaces the page.
// The system's handler is reached through WebViewHandlers::open_externally, which applies the
// shell's open scope.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace veltrum::platform::gtk {

using OpenExternally = std::function<void(const std::string& address)>;

// True for addresses the engine shows in a window itself (web, data, blob, about, file and the
// program's own schemes).
bool engine_shows(std::string_view address);

// How the new-window request `action` of `opener` is answered. A request for a web address
// carries the asking document's Referer: Popup when its origin is the top document's, else
// External. A request for an empty or about:blank address carries none, and its document is
// the asker's to write: CheckOrigin, whose popup is shown only once its first document, which
// takes the asker's origin, has shown that origin to be the top document's. A scheme the
// engine cannot show is External.
enum class NewWindow { Popup, CheckOrigin, External };
NewWindow new_window_rule(WebKitNavigationAction* action, WebKitWebView* opener);

// The serialised origin of the top document of `view`, or "null".
std::string top_document_origin(WebKitWebView* view);

// The origin a popup's title shows for `address`: the serialised origin of a web address, else
// the address's scheme and ":" (about:, data:), or the address itself when it cannot be read.
std::string shown_origin(std::string_view address);

// Hands the address of a failed top document load to `open` when the engine cannot show its
// scheme. Answers true when it did, so that the engine shows no error page (the handler of the
// view's "load-failed" signal returns it).
bool hand_over_failed_load(const char* address, const OpenExternally& open);

// The answer to a view's "decide-policy" for a new window inside a popup: a link meant for a
// new window goes to `open` and the request is ignored. Answers true when it decided.
bool hand_over_popup_link(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const OpenExternally& open);

}  // namespace veltrum::platform::gtk
