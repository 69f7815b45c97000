#pragma once

#include <webkit2/webkit2.h>

#include <set>

namespace veltrum::platform::gtk {

struct Popup;

// The popup windows that a web view's pages open (window.open, links and forms aimed at a new
// window that the page scripts leave alone). Each is a plain top-level window whose web view
// is related to its opener, so that window.opener and postMessage work both ways, and is
// titled by its page. It is not a web view of the bridge: requests of the program's schemes
// from it are refused and its message channel is never opened, so no command ever answers it.
// A popup closes when its page calls window.close() or when the user closes it; all close
// with the set.
class PopupSet {
public:
    PopupSet() = default;
    PopupSet(const PopupSet&) = delete;
    PopupSet& operator=(const PopupSet&) = delete;
    ~PopupSet() { close_all(); }

    // The answer to the engine's "create" request of `opener`: a new web view that the engine
    // loads the popup's page into; its window appears when the engine says it is ready.
    GtkWidget* open(WebKitWebView* opener);

    void close_all();

    std::size_t size() const { return m_popups.size(); }

private:
    friend struct Popup;
    std::set<Popup*> m_popups;
};

}  // namespace veltrum::platform::gtk
