// The private world's half of the message channel on WebKit (top document only): takes the
// carrier that webkit_channel_page.js offers and posts its texts on the program's script
// message handler with the document's own address, which page script cannot change from this
// world. A post is one string, the address, a line break and the event's detail: a serialised
// address never holds a line break, and a string crosses to the program for a fraction of what
// an object costs.
//
// A popup window opened by the page runs these scripts too (the engine gives a popup its
// opener's scripts), and its messages would reach the same handler. So the channel starts
// closed in every document and is opened by the native side, in this world, for the documents
// of the program's own web views only (by calling __veltrum_open_channel__ at each committed
// load). Messages posted before that wait, a bounded number of them.
(function () {
    var handler = window.webkit.messageHandlers.veltrum;
    var open = false;
    var waiting = [];
    window.__veltrum_open_channel__ = function () {
        if (open) {
            return;
        }
        open = true;
        var posts = waiting;
        waiting = [];
        for (var i = 0; i < posts.length; i += 1) {
            handler.postMessage(posts[i]);
        }
    };
    function receive(event) {
        event.stopImmediatePropagation();
        if (typeof event.detail !== "string") {
            return;
        }
        var post = window.location.href + "\n" + event.detail;
        if (open) {
            handler.postMessage(post);
        } else if (waiting.length < 256) {
            waiting.push(post);
        }
    }
    function take(event) {
        var carrier = event.relatedTarget;
        if (!carrier) {
            return;
        }
        window.removeEventListener("__veltrum_ipc_offer__", take, true);
        event.stopImmediatePropagation();
        event.preventDefault();
        carrier.addEventListener("__veltrum_ipc_message__", receive);
    }
    window.addEventListener("__veltrum_ipc_offer__", take, true);
    window.dispatchEvent(new Event("__veltrum_ipc_ask__"));
})();
