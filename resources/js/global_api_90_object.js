// Global API object: the mocks namespace and the object itself.
(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;

    // The mocks replace members of the internal object for tests outside the client. The scripts
    // of the client define those members read-only, so in this strict code every mock throws a
    // TypeError on a page that the client prepared.
    function mockIPC(handler) {
        window.__BRIDGE_INTERNALS__.invoke = async (cmd, args) => handler(cmd, args);
    }

    function mockWindows(current) {
        window.__BRIDGE_INTERNALS__.metadata = {
            currentWindow: { label: current },
            currentWebview: { windowLabel: current, label: current },
        };
    }

    function mockConvertFileSrc(osName) {
        window.__BRIDGE_INTERNALS__.convertFileSrc = (filePath, protocol = "asset") => {
            const path = encodeURIComponent(filePath);
            return osName === "windows"
                ? `http://${protocol}.localhost/${path}`
                : `${protocol}://localhost/${path}`;
        };
    }

    function clearMocks() {
        const internals = window.__BRIDGE_INTERNALS__;
        delete internals.invoke;
        delete internals.metadata;
        delete internals.convertFileSrc;
    }

    const mocks = parts.namespace({ clearMocks, mockConvertFileSrc, mockIPC, mockWindows });

    // A plain, writable property: the log and shell scripts add their namespaces to it later.
    window.__BRIDGE__ = {
        app: parts.app,
        core: parts.core,
        dpi: parts.dpi,
        event: parts.event,
        image: parts.image,
        menu: parts.menu,
        mocks,
        path: parts.path,
        tray: parts.tray,
        webview: parts.webview,
        webviewWindow: parts.webviewWindow,
        window: parts.window,
    };
})();
