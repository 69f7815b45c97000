// A main-button press directly on an element marked data-bridge-drag-region starts a window
// drag; the second press of a double click toggles maximise. Presses on children of such an
// element are left to the page.
document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (
        !target ||
        typeof target.hasAttribute !== "function" ||
        !target.hasAttribute("data-bridge-drag-region") ||
        event.button !== 0 ||
        (event.detail !== 1 && event.detail !== 2)
    ) {
        return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    const cmd =
        event.detail === 2
            ? "plugin:window|internal_toggle_maximize"
            : "plugin:window|start_dragging";
    // A refused call is left to show as an unhandled rejection.
    window.__BRIDGE_INTERNALS__.invoke(cmd);
});
