// Global API object: the webview and webviewWindow namespaces.
(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;
    const {
        invoke,
        namespace,
        targetListen,
        targetOnce,
        eventMembers,
        reportCreation,
        labelOf,
        defineLabelMethods,
        physicalPosition,
        physicalSize,
        size,
        position,
        same,
        Window,
        getCurrentWindow,
    } = parts;

    class Webview {
        constructor(window, label, options = {}) {
            this.window = window;
            this.label = label;
            if (!options.skip) {
                reportCreation(
                    this,
                    invoke("plugin:webview|create_webview", {
                        windowLabel: window.label,
                        label,
                        options,
                    }),
                );
            }
        }

        static getCurrent() {
            return getCurrentWebview();
        }

        static getAll() {
            return getAllWebviews();
        }

        static getByLabel(label) {
            return getAllWebviews().then((all) => all.find((w) => w.label === label) || null);
        }

        listen(event, handler) {
            return targetListen(this, { kind: "Webview", label: this.label }, event, handler);
        }

        once(event, handler) {
            return targetOnce(this, { kind: "Webview", label: this.label }, event, handler);
        }

        reparent(window) {
            return invoke("plugin:webview|reparent", {
                label: this.label,
                window: labelOf(window),
            });
        }

        clearAllBrowsingData() {
            return invoke("plugin:webview|clear_all_browsing_data");
        }

        setBackgroundColor(color) {
            return invoke("plugin:webview|set_webview_background_color", { color });
        }
    }

    // [method, command, how the argument becomes the value (absent: no value), answer reader].
    const webviewRows = [
        ["position", "webview_position", undefined, physicalPosition],
        ["size", "webview_size", undefined, physicalSize],
        ["hide", "webview_hide"],
        ["show", "webview_show"],
        ["close", "close"],
        ["setFocus", "set_webview_focus"],
        ["setSize", "set_webview_size", size],
        ["setPosition", "set_webview_position", position],
        ["setZoom", "set_webview_zoom", same],
    ];
    const webviewCommands = Object.fromEntries(webviewRows.map(([m, command]) => [m, command]));
    defineLabelMethods(
        Webview,
        "webview",
        webviewRows.map(([method, , toValue, fromAnswer]) => [method, toValue, fromAnswer]),
        (method) => webviewCommands[method],
    );
    for (const name of Object.keys(eventMembers)) {
        Object.defineProperty(Webview.prototype, name, {
            value: eventMembers[name],
            writable: true,
            configurable: true,
        });
    }

    function getCurrentWebview() {
        return new Webview(
            getCurrentWindow(),
            window.__BRIDGE_INTERNALS__.metadata.currentWebview.label,
            { skip: true },
        );
    }

    function getAllWebviews() {
        return invoke("plugin:webview|get_all_webviews").then((all) =>
            all.map(
                (w) =>
                    new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true }),
            ),
        );
    }

    const webview = namespace({ Webview, getAllWebviews, getCurrentWebview });

    // A web view window is both: it has its own constructor, lookups, listeners and background
    // colour, then takes Window's members and after them Webview's, so a Window member wins.
    class WebviewWindow {
        constructor(label, options = {}) {
            this.label = label;
            if (!options.skip) {
                const created = { ...options, label };
                if ("parent" in created) {
                    created.parent = labelOf(created.parent);
                }
                reportCreation(
                    this,
                    invoke("plugin:webview|create_webview_window", { options: created }),
                );
            }
        }

        static getCurrent() {
            return getCurrentWebviewWindow();
        }

        static getAll() {
            return getAllWebviewWindows();
        }

        static getByLabel(label) {
            return getAllWebviewWindows().then((all) => all.find((w) => w.label === label) || null);
        }

        listen(event, handler) {
            return targetListen(this, { kind: "WebviewWindow", label: this.label }, event, handler);
        }

        once(event, handler) {
            return targetOnce(this, { kind: "WebviewWindow", label: this.label }, event, handler);
        }

        setBackgroundColor(color) {
            return invoke("plugin:window|set_background_color", { color }).then(() =>
                invoke("plugin:webview|set_webview_background_color", { color }),
            );
        }
    }

    for (const Source of [Window, Webview]) {
        for (const name of Object.getOwnPropertyNames(Source.prototype)) {
            if (!Object.prototype.hasOwnProperty.call(WebviewWindow.prototype, name)) {
                Object.defineProperty(
                    WebviewWindow.prototype,
                    name,
                    Object.getOwnPropertyDescriptor(Source.prototype, name),
                );
            }
        }
    }

    function getCurrentWebviewWindow() {
        return new WebviewWindow(window.__BRIDGE_INTERNALS__.metadata.currentWebview.label, {
            skip: true,
        });
    }

    function getAllWebviewWindows() {
        return invoke("plugin:webview|get_all_webviews").then((all) =>
            all.map((w) => new WebviewWindow(w.label, { skip: true })),
        );
    }

    const webviewWindow = namespace({
        WebviewWindow,
        getAllWebviewWindows,
        getCurrentWebviewWindow,
    });

    Object.assign(parts, { webview, webviewWindow });
})();
