#pragma once

#include <webkit2/webkit2.h>

#include <set>
#include <utility>

#include "platform/gtk/gtk_navigation.h"

namespace veltrum::platform::gtk {

struct Popup;

// The popup windows that a web view's pages open (window.open, links and forms aimed at a new
// window that the page scripts leave alone), when the request comes from a document of the
// opener's top origin (gtk_navigation.h; other requests go to `open_externally`). Each is a
// plain top-level window whose web view is related to its opener, so that window.opener and
// postMessage work both ways, and is titled by its origin and its page's title, so that no page
// can pass for the program. It is not a web view of the bridge: it carries none of the
// program's page scripts, requests of the program's schemes from it are refused, and it has no
// message channel, so no command ever answers it. A link meant for a new window inside it, and
// a navigation of it to an address the engine cannot show, go to `open_externally`. A popup
// closes when its page calls window.close() or when the user closes it; all close with the set.
class PopupSet {
public:
    explicit PopupSet(OpenExternally open_externally)
        : m_open_externally(std::move(open_externally)) {}
    PopupSet(const PopupSet&) = delete;
    PopupSet& operator=(const PopupSet&) = delete;
    ~PopupSet() { close_all(); }

    // The answer to the engine's "create" request `action` of `opener`: a new web view that the
    // engine loads the popup's page into (its window appears when the engine says it is ready),
    // or null when the address went to `open_externally` instead.
    GtkWidget* open(WebKitWebView* opener, WebKitNavigationAction* action);

    void close_all();

    std::size_t size() const { return m_popups.size(); }

private:
    friend struct Popup;
    OpenExternally m_open_externally;
    std::set<Popup*> m_popups;
};

}  // namespace veltrum::platform::gtk
