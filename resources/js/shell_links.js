// Links that the page opens in a new window (target "_blank") with a web, e-mail or telephone
// address go to the user's own browser or mail program through plugin:shell|open instead of
// opening inside the program. Every other click takes its normal course, and so does every
// click in a popup window (which the native side marks with __BRIDGE_POPUP__): no command
// answers a popup, so its new-window links are left to the engine, which hands them to the
// system.
const schemes = ["http://", "https://", "mailto:", "tel:"];

// The first anchor from the click's target up to the root; it alone decides.
function innermostAnchor(target) {
    for (let node = target; node; node = node.parentElement) {
        if (typeof node.matches === "function" && node.matches("a")) {
            return node;
        }
    }
    return null;
}

function onClick(event) {
    if (window.__BRIDGE_POPUP__ === true) {
        return;
    }
    const anchor = innermostAnchor(event.target);
    if (!anchor) {
        return;
    }
    // The resolved address: its scheme is always lower case, however the page wrote it.
    const href = anchor.href;
    if (
        typeof href !== "string" ||
        href === "" ||
        !schemes.some((scheme) => href.startsWith(scheme)) ||
        anchor.target !== "_blank"
    ) {
        return;
    }
    try {
        // Not awaited: a refused or failed open shows only as an unhandled rejection, and the
        // page stays where it is.
        window.__BRIDGE_INTERNALS__.invoke("plugin:shell|open", { path: href });
    } finally {
        event.preventDefault();
    }
}

function install() {
    const body = document.querySelector("body");
    if (body) {
        body.addEventListener("click", onClick);
    }
}

if (document.readyState === "complete" || document.readyState === "interactive") {
    install();
} else {
    window.addEventListener("DOMContentLoaded", install, true);
}
