// Routes every call record of the page to the sending function. The pattern is read once; only
// "brownfield" has a route, so a record under any other pattern is reported and dropped.
const bridgePatternName = window.__BRIDGE_INTERNALS__.__BRIDGE_PATTERN__.pattern;

Object.defineProperty(window.__BRIDGE_INTERNALS__, "ipc", {
    value: Object.freeze(function ipc(message) {
        if (bridgePatternName === "brownfield") {
            window.__BRIDGE_INTERNALS__.postMessage(message);
            return;
        }
        console.error(
            "the bridge pattern " + JSON.stringify(bridgePatternName) + " is not supported; " +
                "the call " + JSON.stringify(message && message.cmd) + " was dropped"
        );
    }),
});
