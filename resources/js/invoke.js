// Sends the page's call records to the native side. The scheme transport (a POST to the ipc
// scheme) is tried first; after its first failure the page uses the message transport for the
// rest of its life. The invoke key lives only in this closure, never on a page-visible object.
//
// Page script may replace any global or prototype member it likes (fetch, Headers, JSON,
// Object.prototype getters, Promise.prototype.then, ...). So everything this script calls is
// taken here, while the document starts and before any page script runs, and every object that
// holds the key (the header record, the fetch options, the message record) has no prototype:
// no page function ever runs with the key, or an object holding it, within reach. (The console
// is looked up when a warning is written: the page may watch its own warnings, which carry
// nothing secret.)
(function () {
    "use strict";

    const invokeKey = __VELTRUM_VALUE_invoke_key__;
    // Filled in with the others; the sending below does not branch on them.
    const osName = __VELTRUM_VALUE_os_name__;
    const fetchChannelDataCommand = __VELTRUM_VALUE_fetch_command__;
    void osName;
    void fetchChannelDataCommand;

    // f(thisArg, ...args) for a method f, immune to later changes of Function.prototype.call.
    const uncurry = Function.prototype.bind.bind(Function.prototype.call);
    const getter = (prototype, name) =>
        uncurry(Object.getOwnPropertyDescriptor(prototype, name).get);

    const intrinsics = {
        __proto__: null,
        fetch: Function.prototype.bind.call(window.fetch, window),
        Headers: window.Headers,
        headersForEach: uncurry(window.Headers.prototype.forEach),
        headersGet: uncurry(window.Headers.prototype.get),
        responseHeaders: getter(window.Response.prototype, "headers"),
        responseJson: uncurry(window.Response.prototype.json),
        responseText: uncurry(window.Response.prototype.text),
        responseArrayBuffer: uncurry(window.Response.prototype.arrayBuffer),
        Promise: Promise,
        then: uncurry(Promise.prototype.then),
        String: String,
        indexOf: uncurry(String.prototype.indexOf),
        slice: uncurry(String.prototype.slice),
        assign: Object.assign,
        channelPost: window.ipc.postMessage,
    };

    const processIpcMessage = __VELTRUM_RAW_process_message__;

    let customProtocolIpcBlocked = false;

    function callbackFor(id, value) {
        const property = "_" + id;
        const callback = window[property];
        if (typeof callback === "function") {
            callback(value);
            return;
        }
        console.warn(
            "[BRIDGE] no callback for id " + id + "; the page may have been reloaded while the " +
                "native side was still working on the call"
        );
    }

    function readBody(response) {
        const type = intrinsics.headersGet(intrinsics.responseHeaders(response), "content-type");
        let contentType = type === null ? "" : type;
        const comma = intrinsics.indexOf(contentType, ",");
        if (comma >= 0) {
            contentType = intrinsics.slice(contentType, 0, comma);
        }
        if (contentType === "application/json") {
            return intrinsics.responseJson(response);
        }
        if (contentType === "text/plain") {
            return intrinsics.responseText(response);
        }
        return intrinsics.responseArrayBuffer(response);
    }

    function sendByMessage(message) {
        const options = { __proto__: null };
        intrinsics.assign(options, message.options);
        options.customProtocolIpcBlocked = customProtocolIpcBlocked;
        const record = {
            __proto__: null,
            cmd: message.cmd,
            callback: message.callback,
            error: message.error,
            payload: message.payload,
            options,
            __BRIDGE_INVOKE_KEY__: invokeKey,
        };
        intrinsics.channelPost(processIpcMessage(record).data);
    }

    function switchToMessages(message, reason) {
        console.warn(
            "[BRIDGE] the ipc scheme failed; calls use the message channel from now on",
            reason
        );
        customProtocolIpcBlocked = true;
        sendByMessage(message);
    }

    function sendByScheme(message) {
        // A payload that cannot be serialised fails here, before anything is sent, and reaches
        // the caller; the message transport would fail on it in the same way.
        const body = processIpcMessage(message.payload);

        let exchange;
        try {
            // Names in lower case, as the engine keeps them, so that a same-named entry of the
            // caller's headers replaces ours.
            const headers = { __proto__: null };
            headers["content-type"] = body.contentType;
            headers["bridge-callback"] = intrinsics.String(message.callback);
            headers["bridge-error"] = intrinsics.String(message.error);
            headers["bridge-invoke-key"] = invokeKey;
            const extra = message.options && message.options.headers;
            if (extra) {
                intrinsics.headersForEach(new intrinsics.Headers(extra), (value, name) => {
                    headers[name] = value;
                });
            }
            const url = window.__BRIDGE_INTERNALS__.convertFileSrc(message.cmd, "ipc");
            exchange = intrinsics.fetch(url, {
                __proto__: null,
                method: "POST",
                body: body.data,
                headers,
            });
        } catch (error) {
            exchange = new intrinsics.Promise((_resolve, reject) => reject(error));
        }

        const fail = (reason) => switchToMessages(message, reason);
        intrinsics.then(
            exchange,
            (response) => {
                let id;
                let reading;
                try {
                    const answer = intrinsics.headersGet(
                        intrinsics.responseHeaders(response),
                        "Bridge-Response"
                    );
                    id = answer === "ok" ? message.callback : message.error;
                    reading = readBody(response);
                } catch (reason) {
                    fail(reason);
                    return;
                }
                // The callback runs outside the failure branch: an exception thrown by page
                // code must not send the call a second time.
                intrinsics.then(reading, (value) => callbackFor(id, value), fail);
            },
            fail
        );
    }

    Object.defineProperty(window.__BRIDGE_INTERNALS__, "postMessage", {
        value: function postMessage(message) {
            if (customProtocolIpcBlocked) {
                sendByMessage(message);
            } else {
                sendByScheme(message);
            }
        },
    });
})();
