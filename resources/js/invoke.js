// Sends the page's call records to the native side. The scheme transport (a POST to the ipc
// scheme) is tried first; after its first failure the page uses the message transport for the
// rest of its life. The invoke key lives only in this closure, never on a page-visible object.
(function () {
    const invokeKey = __VELTRUM_VALUE_invoke_key__;
    // Filled in with the others; the sending below does not branch on them.
    const osName = __VELTRUM_VALUE_os_name__;
    const fetchChannelDataCommand = __VELTRUM_VALUE_fetch_command__;
    const processIpcMessage = __VELTRUM_RAW_process_message__;
    void osName;
    void fetchChannelDataCommand;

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
        const contentType = (response.headers.get("content-type") || "").split(",")[0];
        if (contentType === "application/json") {
            return response.json();
        }
        if (contentType === "text/plain") {
            return response.text();
        }
        return response.arrayBuffer();
    }

    function sendByMessage(message) {
        const record = {
            cmd: message.cmd,
            callback: message.callback,
            error: message.error,
            payload: message.payload,
            options: Object.assign({}, message.options, { customProtocolIpcBlocked }),
            __BRIDGE_INVOKE_KEY__: invokeKey,
        };
        window.ipc.postMessage(processIpcMessage(record).data);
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
        const { contentType, data } = processIpcMessage(message.payload);

        let exchange;
        try {
            const headers = new Headers();
            headers.set("Content-Type", contentType);
            headers.set("Bridge-Callback", String(message.callback));
            headers.set("Bridge-Error", String(message.error));
            headers.set("Bridge-Invoke-Key", invokeKey);
            const extra = message.options && message.options.headers;
            if (extra) {
                new Headers(extra).forEach((value, name) => headers.set(name, value));
            }
            const url = window.__BRIDGE_INTERNALS__.convertFileSrc(message.cmd, "ipc");
            exchange = fetch(url, { method: "POST", body: data, headers });
        } catch (error) {
            exchange = Promise.reject(error);
        }

        exchange
            .then((response) => {
                const id =
                    response.headers.get("Bridge-Response") === "ok"
                        ? message.callback
                        : message.error;
                return readBody(response).then((value) => ({ id, value }));
            })
            // The callback runs outside the failure branch: an exception thrown by page code
            // must not send the call a second time.
            .then(
                ({ id, value }) => callbackFor(id, value),
                (reason) => switchToMessages(message, reason)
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
