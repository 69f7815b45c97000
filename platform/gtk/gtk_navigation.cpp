/*
 * Decides where a requested address goes: into a popup, on to an origin check, or out through the
 * caller's `open` callback. PopupSet::open acts on the new-window rule, while the two hand-over
 * functions answer signals of the popup's view and return whether they took the case. Nothing is
 * stored between calls; each answer is worked out from the arguments and the view's current
 * address.
 */
#include "platform/gtk/gtk_navigation.h"

#include <libsoup/soup.h>

#include <array>
#include <optional>

#include "base/url.h"

namespace veltrum::platform::gtk {
namespace {

std::optional<url::Url> parse(const char* address) {
    if (address == nullptr || *address == '\0') {
        return std::nullopt;
    }
    return url::Url::parse(address);
}

}  // namespace

bool engine_shows(std::string_view address) {
    auto parsed = url::Url::parse(address);
    if (!parsed) {
        return false;
    }
    static constexpr std::array<std::string_view, 9> kShown = {
        "http", "https", "about", "data", "blob", "file", "javascript", "bridge", "ipc"};
    for (std::string_view scheme : kShown) {
        if (parsed->scheme() == scheme) {
            return true;
        }
    }
    return false;
}

std::string top_document_origin(WebKitWebView* view) {
    auto top = parse(webkit_web_view_get_uri(view));
    return top ? top->origin() : "null";
}

NewWindow new_window_rule(WebKitNavigationAction* action, WebKitWebView* opener) {
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A string_view must not be built from a null pointer, so a missing action, request or address
    // becomes an empty target and takes the branch below.
    const std::string_view target = address != nullptr ? address : "";
    if (target.empty() || target == "about:blank") {
        // With "null" as the opener's origin, the later check would have no real origin to compare
        // against.
        return top_document_origin(opener) == "null" ? NewWindow::External : NewWindow::CheckOrigin;
    }
    if (!engine_shows(target)) {
        return NewWindow::External;
    }
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    auto referrer = parse(headers ? soup_message_headers_get_one(headers, "Referer") : nullptr);
    if (!referrer) {
        return NewWindow::External;
    }
    const std::string origin = referrer->origin();
    // Distinct opaque origins all serialise to "null", so equal strings prove nothing there; that
    // value is ruled out before the comparison.
    return origin != "null" && origin == top_document_origin(opener) ? NewWindow::Popup
                                                                     : NewWindow::External;
}

std::string shown_origin(std::string_view address) {
    auto parsed = url::Url::parse(address);
    if (!parsed) {
        return std::string(address);
    }
    std::string origin = parsed->origin();
    if (origin != "null") {
        return origin;
    }
    // "about:blank", for instance, yields "about:".
    return parsed->scheme() + ":";
}

bool hand_over_failed_load(const char* address, const OpenExternally& open) {
    // An address that cannot be parsed counts as not shown, so it is handed over too.
    if (address == nullptr || *address == '\0' || engine_shows(address)) {
        return false;
    }
    if (open) {
        open(address);
    }
    // True even when `open` is empty: the error page is still suppressed.
    return true;
}

bool hand_over_popup_link(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          const OpenExternally& open) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return false;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_get_navigation_type(action) !=
        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        // Other requests, such as window.open, stay with the engine and reach PopupSet::open
        // through "create".
        return false;
    }
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (address != nullptr && *address != '\0' && open) {
        open(address);
    }
    // Ignored even when nothing could be handed over, so a clicked link never opens a window from
    // here.
    webkit_policy_decision_ignore(decision);
    return true;
}

}  // namespace veltrum::platform::gtk
