// Tells the page which window and web view it lives in.
(function () {
    Object.defineProperty(window.__BRIDGE_INTERNALS__, "metadata", {
        value: {
            currentWindow: { label: __VELTRUM_VALUE_window_label__ },
            currentWebview: { label: __VELTRUM_VALUE_web_view_label__ },
        },
    });
})();
