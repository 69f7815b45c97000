// Marks the document as hosted by the client and creates the internal bridge object that the
// following scripts fill. An object that the application's own scripts made earlier is kept.
(function () {
    Object.defineProperty(window, "isBridge", { value: true });
    if (!("__BRIDGE_INTERNALS__" in window)) {
        const internals = {};
        Object.defineProperty(internals, "plugins", { value: {} });
        Object.defineProperty(window, "__BRIDGE_INTERNALS__", { value: internals });
    }
})();
