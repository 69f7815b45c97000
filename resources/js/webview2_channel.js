// The message channel on WebView2, injected at document start into every frame: the frozen
// `window.ipc` whose postMessage hands the bridge's texts to the engine's
// window.chrome.webview.postMessage, which the program receives with the address of the
// posting document as the engine knows it (never as page script claims it).
//
// WebView2 has no script world of the program's own: this script runs in the page's world,
// before any page script. So it takes the engine's postMessage, and everything else it calls,
// while the document starts, and looks nothing up on a page-visible object afterwards: a page
// that later replaces window.chrome.webview.postMessage, Function.prototype.call, String or
// the console's methods changes nothing of what postMessage does and is handed no text. A
// text travels as a primitive string, which the engine copies to the program natively; no
// page code (toJSON, a getter, a setter) runs on its way.
//
// The engine hands the program the posts of the top document alone, so in a subframe
// postMessage drops its text here. A text longer than the program takes (max_text, in UTF-16
// code units, which a text's UTF-8 form is never shorter than) is refused here with the
// program's own console message (too_large), before it is copied across.
(function () {
    "use strict";
    var maxText = __VELTRUM_VALUE_max_text__;
    var tooLarge = __VELTRUM_VALUE_too_large__;
    var toText = String;
    var webview = window.chrome ? window.chrome.webview : undefined;
    var post = webview ? webview.postMessage : undefined;
    var send = typeof post === "function" ? Function.prototype.call.bind(post) : undefined;
    var top = window.top === window;
    var ipc = Object.freeze({
        postMessage: function (message) {
            if (!top || send === undefined) {
                return;
            }
            var text = toText(message);
            if (text.length > maxText) {
                try {
                    console.error(tooLarge);
                } catch (error) {
                    // The page's console is its own; the text is refused either way.
                }
                return;
            }
            send(webview, text);
        }
    });
    Object.defineProperty(window, "ipc", { value: ipc });
})();
