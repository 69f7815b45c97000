// The shell group's link-click interception script against a small stand-in document: which
// clicks become plugin:shell|open calls, and when the script installs itself.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import vm from "node:vm";

import { readScript } from "./harness.mjs";

// An element of the stand-in document. `href` is the resolved address as the engine gives it
// ("" without an href attribute); `target` reflects the attribute ("" when absent).
class Element {
    constructor(tag, { href = "", target = "", listeners = {} } = {}, children = []) {
        this.tag = tag;
        this.parentElement = null;
        this.children = children;
        this.listeners = [];
        if (tag === "a") {
            this.href = href;
            this.target = target;
        }
        for (const child of children) child.parentElement = this;
        for (const [type, listener] of Object.entries(listeners)) this.addEventListener(type, listener);
    }
    matches(selector) {
        return selector === this.tag;
    }
    addEventListener(type, listener, capture = false) {
        this.listeners.push({ type, listener, capture });
    }
    // The first element with this id in tree order.
    find(tag) {
        if (this.tag === tag) return this;
        for (const child of this.children) {
            const found = child.find(tag);
            if (found) return found;
        }
        return null;
    }
}

const el = (tag, options, ...children) => new Element(tag, options, children);

// A click at `target`, bubbling to the root as the engine would deliver it.
function click(target) {
    const event = {
        type: "click",
        target,
        defaultPrevented: false,
        stopped: false,
        preventDefault() {
            this.defaultPrevented = true;
        },
        stopPropagation() {
            this.stopped = true;
        },
    };
    for (let node = target; node && !event.stopped; node = node.parentElement) {
        for (const { type, listener, capture } of node.listeners) {
            if (type === "click" && !capture) listener(event);
        }
    }
    return event;
}

// Runs the script, wrapped as the group scripts are, in a document whose root is `root`.
function loadPage(root, { readyState = "complete", popup = false } = {}) {
    const calls = [];
    const windowListeners = [];
    const sandbox = {
        document: {
            readyState,
            querySelector: (selector) => (root ? root.find(selector) : null),
        },
        addEventListener: (type, listener, capture) => windowListeners.push({ type, listener, capture }),
        __BRIDGE_INTERNALS__: {
            invoke: (command, args) => {
                calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
                return Promise.resolve(null);
            },
        },
    };
    sandbox.window = sandbox;
    if (popup) {
        sandbox.__BRIDGE_POPUP__ = true;
    }
    vm.runInNewContext("(function () { " + readScript("shell_links.js") + " })();", sandbox);
    return {
        calls,
        windowListeners,
        domContentLoaded() {
            for (const { type, listener } of windowListeners) {
                if (type === "DOMContentLoaded") listener({ type });
            }
        },
    };
}

const stop = (event) => event.stopPropagation();
const prevent = (event) => event.preventDefault();

describe("link clicks", () => {
    const cases = [
        { name: "a span inside an https anchor aimed at a new window", href: "https://example.com/a",
          target: "_blank", opens: "https://example.com/a" },
        { name: "an http anchor", href: "http://example.com/", target: "_blank", opens: "http://example.com/" },
        { name: "a mail link", href: "mailto:someone@example.com", target: "_blank",
          opens: "mailto:someone@example.com" },
        { name: "a telephone link", href: "tel:+4712345678", target: "_blank", opens: "tel:+4712345678" },
        { name: "a relative link resolved on the page's own site",
          href: "https://localhost:47881/help", target: "_blank", opens: "https://localhost:47881/help" },
        { name: "target _self", href: "https://example.com/", target: "_self" },
        { name: "no target", href: "https://example.com/", target: "" },
        { name: "target in capitals", href: "https://example.com/", target: "_BLANK" },
        { name: "another named target", href: "https://example.com/", target: "signin" },
        { name: "no href", href: "", target: "_blank" },
        { name: "an ftp link", href: "ftp://example.com/", target: "_blank" },
        { name: "a script link", href: "javascript:void(0)", target: "_blank" },
        { name: "a data link", href: "data:text/html,x", target: "_blank" },
        { name: "a page handler already prevented the default", href: "https://example.com/",
          target: "_blank", spanListeners: { click: prevent }, opens: "https://example.com/" },
        { name: "a page handler stopped the click before the body", href: "https://example.com/",
          target: "_blank", spanListeners: { click: stop }, prevented: false },
    ];
    for (const { name, href, target, spanListeners = {}, opens, prevented } of cases) {
        test(name, () => {
            const span = el("span", { listeners: spanListeners });
            const page = loadPage(el("html", {}, el("body", {}, el("p", {}, el("a", { href, target }, span)))));
            const event = click(span);
            assert.deepEqual(page.calls, opens ? [{ command: "plugin:shell|open", args: { path: opens } }] : []);
            // Cancelled by the script, or by the page's own handler.
            const expected = prevented ?? (Boolean(opens) || spanListeners.click === prevent);
            assert.equal(event.defaultPrevented, expected);
        });
    }

    test("in a popup window, a link meant for a new window is left to the engine", () => {
        for (const href of ["https://example.com/privacy", "mailto:help@example.com", "tel:12345"]) {
            const span = el("span");
            const page = loadPage(el("html", {}, el("body", {}, el("a", { href, target: "_blank" }, span))),
                { popup: true });
            assert.equal(click(span).defaultPrevented, false, href);
            assert.deepEqual(page.calls, [], href);
        }
    });

    test("only the innermost of nested anchors is examined", () => {
        const inner = el("span");
        const outerQualifies = el("html", {}, el("body", {},
            el("a", { href: "https://outer.example/", target: "_blank" },
                el("a", { href: "https://inner.example/", target: "_self" }, inner))));
        const page = loadPage(outerQualifies);
        assert.equal(click(inner).defaultPrevented, false);
        assert.deepEqual(page.calls, []);

        const deep = el("span");
        const innerQualifies = el("html", {}, el("body", {},
            el("a", { href: "https://outer.example/", target: "_self" },
                el("a", { href: "https://inner.example/", target: "_blank" }, deep))));
        const second = loadPage(innerQualifies);
        assert.equal(click(deep).defaultPrevented, true);
        assert.deepEqual(second.calls.map((c) => c.args.path), ["https://inner.example/"]);
    });

    test("a click outside any anchor does nothing", () => {
        const button = el("button");
        const page = loadPage(el("html", {}, el("body", {}, button)));
        assert.equal(click(button).defaultPrevented, false);
        assert.deepEqual(page.calls, []);
    });

});

describe("installation", () => {
    const anchorPage = () => {
        const span = el("span");
        const body = el("body", {}, el("a", { href: "https://example.com/", target: "_blank" }, span));
        return { root: el("html", {}, body), body, span };
    };

    for (const readyState of ["interactive", "complete"]) {
        test(`a document already ${readyState} gets its listener at once`, () => {
            const { root, body, span } = anchorPage();
            const page = loadPage(root, { readyState });
            assert.deepEqual(body.listeners.map((l) => [l.type, l.capture]), [["click", false]]);
            assert.deepEqual(page.windowListeners, []);
            click(span);
            assert.equal(page.calls.length, 1);
        });
    }

    test("a loading document gets it at DOMContentLoaded, in the capture phase", () => {
        const { root, body, span } = anchorPage();
        const page = loadPage(root, { readyState: "loading" });
        assert.deepEqual(body.listeners, []);
        assert.deepEqual(page.windowListeners.map((l) => [l.type, l.capture]), [["DOMContentLoaded", true]]);
        click(span);
        assert.equal(page.calls.length, 0);
        page.domContentLoaded();
        assert.equal(body.listeners.length, 1);
        click(span);
        assert.equal(page.calls.length, 1);
    });

    test("the listener goes on the first body", () => {
        const span = el("span");
        const first = el("body", {}, el("a", { href: "https://example.com/", target: "_blank" }, span));
        const second = el("body");
        loadPage(el("html", {}, first, second));
        assert.equal(first.listeners.length, 1);
        assert.equal(second.listeners.length, 0);
    });

    test("a document without a body gets no listener", () => {
        const root = el("html", {}, el("head"));
        assert.doesNotThrow(() => loadPage(root));
        const page = loadPage(root, { readyState: "loading" });
        assert.doesNotThrow(() => page.domContentLoaded());
        assert.deepEqual(root.find("head").listeners, []);
    });
});
