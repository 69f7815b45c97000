// The page world's half of the message channel on WebKit, injected at document start into
// every frame: the frozen `window.ipc` whose postMessage carries the bridge's texts to the
// program's private script world (webkit_channel_private.js), which alone may post on the
// program's script message handler and which reports the posting document's own address.
//
// The only road between the two worlds is the DOM, and page script sees the DOM; so the texts
// (which carry the invoke key) travel as events on a carrier that page script can never reach:
// an EventTarget made here and handed to the private world while the document starts, before
// any page script runs. The handover: this world offers the carrier in a cancelable event on
// the window; the private world's listener takes the first offer and cancels the event, which
// tells this world that its texts have a listener. The engine runs the two worlds' start
// scripts in no fixed order, so the private world also asks for the offer when it starts; this
// world answers that question once, and only in the top document (the private world runs there
// alone). In a subframe nothing takes the carrier and postMessage drops its text.
//
// Everything it calls is taken before any page script runs, and the events' init dictionaries
// have no prototype, so no page getter ever sees a text.
//
// The first text of a task goes to the private world at once, so that the program starts on
// it while the task runs on; the ones after it in the same task go together at the task's end
// (a microtask): one event and one message for many calls in flight rather than one each. An
// event's detail is the number of texts, a line break, and the texts joined by line breaks; a
// text that holds a line break itself travels alone, after the texts before it. A text longer
// than the program takes (max_text, in UTF-16 code units, which a text's UTF-8 form is never
// shorter than) is refused here with the program's own console message (too_large): copying
// hundreds of megabytes across the worlds and to the program, only to refuse them there, held
// every other call back for many seconds.
(function () {
    "use strict";
    var maxText = __VELTRUM_VALUE_max_text__;
    var tooLarge = __VELTRUM_VALUE_too_large__;
    var call = Function.prototype.call;
    var dispatch = call.bind(EventTarget.prototype.dispatchEvent);
    var listen = call.bind(EventTarget.prototype.addEventListener);
    var unlisten = call.bind(EventTarget.prototype.removeEventListener);
    var indexOf = call.bind(String.prototype.indexOf);
    var atTaskEnd = Function.prototype.bind.call(queueMicrotask, window);
    var CustomEventCtor = CustomEvent;
    var OfferEvent = FocusEvent;
    var toText = String;
    var carrier = new EventTarget();
    var taken = false;
    // Texts waiting for the end of the task, in a record without a prototype (no page setter
    // sees them); grouping is true from a task's first text to its end.
    var waiting = { __proto__: null };
    var waitingCount = 0;
    var grouping = false;
    function offer() {
        taken = !dispatch(window, new OfferEvent("__veltrum_ipc_offer__",
                { __proto__: null, relatedTarget: carrier, cancelable: true }));
    }
    offer();
    if (!taken && window.top === window) {
        var asked = function () {
            unlisten(window, "__veltrum_ipc_ask__", asked, true);
            if (!taken) {
                offer();
            }
        };
        listen(window, "__veltrum_ipc_ask__", asked, true);
    }
    function send(detail) {
        dispatch(carrier, new CustomEventCtor("__veltrum_ipc_message__",
                { __proto__: null, detail: detail }));
    }
    function endTask() {
        grouping = false;
        sendWaiting();
    }
    function sendWaiting() {
        if (waitingCount === 0) {
            return;
        }
        var detail = waitingCount + "\n" + waiting[0];
        for (var i = 1; i < waitingCount; i += 1) {
            detail += "\n" + waiting[i];
        }
        waiting = { __proto__: null };
        waitingCount = 0;
        send(detail);
    }
    var ipc = Object.freeze({
        postMessage: function (message) {
            if (!taken) {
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
            if (!grouping) {
                grouping = true;
                atTaskEnd(endTask);
                send("1\n" + text);
                return;
            }
            if (indexOf(text, "\n") >= 0) {
                sendWaiting();
                send("1\n" + text);
                return;
            }
            waiting[waitingCount] = text;
            waitingCount += 1;
        }
    });
    Object.defineProperty(window, "ipc", { value: ipc });
})();
