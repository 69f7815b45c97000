// The pattern record, frozen all the way down before it is published.
function freezeDeeply(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
        const value = object[name];
        if (value !== null && typeof value === "object") {
            freezeDeeply(value);
        }
    }
    return Object.freeze(object);
}

Object.defineProperty(window.__BRIDGE_INTERNALS__, "__BRIDGE_PATTERN__", {
    value: freezeDeeply(__VELTRUM_VALUE_pattern__),
});
