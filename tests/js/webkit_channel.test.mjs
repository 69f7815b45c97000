// The message channel's two halves on WebKit: the page world's window.ipc
// (webkit_channel_page.js) and the program's private world (webkit_channel_private.js), each in
// a vm context of its own standing in for a script world. The two worlds share the window as
// the engine's worlds share the DOM: one EventTarget that both see.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import vm from "node:vm";
import { fillTemplate, readScript } from "./harness.mjs";

const MAX_TEXT = 16;
const TOO_LARGE = "ipc: the message is larger than the program takes";
const ADDRESS = "https://app.example/app?desktopVersion=4";

class FocusEvent extends Event {
    constructor(type, init = {}) {
        super(type, init);
        this.relatedTarget = init.relatedTarget ?? null;
    }
}

// One document: `top` is false for a subframe, where the private world does not run. `order`
// says which world's start script runs first.
function startDocument({ top = true, order = ["page", "private"] } = {}) {
    // The page world's own EventTarget class, whose prototype page script may change.
    const PageEventTarget = class EventTarget extends globalThis.EventTarget {};
    const window = new PageEventTarget();
    window.top = top ? window : new EventTarget();
    window.location = { href: ADDRESS };
    const posts = [];
    const errors = [];
    window.webkit = { messageHandlers: { veltrum: { postMessage: (post) => posts.push(post) } } };
    const globals = { window, EventTarget, Event, CustomEvent, FocusEvent, queueMicrotask };
    const page = vm.createContext({
        ...globals,
        EventTarget: PageEventTarget,
        console: { error: (text) => errors.push(text) },
    });
    const privateWorld = vm.createContext({ ...globals });
    const scripts = {
        page: () => vm.runInContext(
            fillTemplate(readScript("webkit_channel_page.js"), { max_text: MAX_TEXT, too_large: TOO_LARGE }),
            page),
        private: () => {
            if (top) {
                vm.runInContext(readScript("webkit_channel_private.js"), privateWorld);
            }
        },
    };
    for (const world of order) scripts[world]();
    return {
        window,
        posts,
        errors,
        // Page script: runs in the page world after the document started.
        run: (source) => vm.runInContext(source, page),
        // What the native side does at each committed load of its own web views.
        open: () => vm.runInContext(
            "if (window.__veltrum_open_channel__) { window.__veltrum_open_channel__(); }", privateWorld),
    };
}

// Resolves after the current task's microtasks, where the channel sends what a task gathered.
const taskEnd = () => new Promise((resolve) => setImmediate(resolve));

describe("message channel", () => {
    for (const order of [["page", "private"], ["private", "page"]]) {
        test(`the private world takes the carrier when the ${order[0]} world starts first`, async () => {
            const doc = startDocument({ order });
            doc.open();
            doc.run(`window.ipc.postMessage("a")`);
            await taskEnd();
            assert.deepEqual(doc.posts, [`${ADDRESS}\n1\na`]);
        });
    }

    test("a task's first text goes at once and the rest together at its end; a text with a line " +
        "break travels alone, in order", async () => {
        const doc = startDocument();
        doc.open();
        doc.run(`for (const text of ["a", "b", "c"]) window.ipc.postMessage(text);`);
        assert.deepEqual(doc.posts, [`${ADDRESS}\n1\na`]);
        await taskEnd();
        assert.deepEqual(doc.posts.slice(1), [`${ADDRESS}\n2\nb\nc`]);

        doc.posts.length = 0;
        doc.run(`for (const text of ["a", "b", "x\\ny", "c"]) window.ipc.postMessage(text);`);
        await taskEnd();
        assert.deepEqual(doc.posts, [`${ADDRESS}\n1\na`, `${ADDRESS}\n1\nb`, `${ADDRESS}\n1\nx\ny`,
            `${ADDRESS}\n1\nc`]);
    });

    test("a text over the program's limit is refused in the page with the program's message",
        async () => {
            const doc = startDocument();
            doc.open();
            doc.run(`window.ipc.postMessage("x".repeat(${MAX_TEXT + 1}));
                     window.ipc.postMessage("x".repeat(${MAX_TEXT}));`);
            await taskEnd();
            assert.deepEqual(doc.errors, [TOO_LARGE]);
            assert.deepEqual(doc.posts, [`${ADDRESS}\n1\n${"x".repeat(MAX_TEXT)}`]);
        });

    test("the channel starts closed: posts wait, at most 256, and go once it opens", async () => {
        const doc = startDocument();
        for (let i = 0; i < 300; i += 1) {
            doc.run(`window.ipc.postMessage("t${i}")`);
            await taskEnd();
        }
        assert.equal(doc.posts.length, 0);
        doc.open();
        doc.open();
        assert.equal(doc.posts.length, 256);
        assert.equal(doc.posts[0], `${ADDRESS}\n1\nt0`);
        doc.run(`window.ipc.postMessage("later")`);
        assert.equal(doc.posts.at(-1), `${ADDRESS}\n1\nlater`);
    });

    test("in a subframe nothing takes the carrier and no later question gets it", async () => {
        const doc = startDocument({ top: false });
        doc.run(`
            globalThis.stolen = [];
            window.addEventListener("__veltrum_ipc_offer__", (event) => stolen.push(event.relatedTarget));
            window.dispatchEvent(new Event("__veltrum_ipc_ask__"));
            window.ipc.postMessage("dropped");`);
        await taskEnd();
        assert.equal(doc.run("stolen.length"), 0);
        assert.deepEqual(doc.posts, []);
    });

    test("page script that replaces what the channel calls sees no text and no carrier", async () => {
        const doc = startDocument();
        doc.open();
        // What page script saw, as one string: an array would itself meet the traps below.
        doc.run(`
            globalThis.seen = "";
            const note = (what) => { seen += what + ";"; };
            const trap = (name) => Object.defineProperty(Object.prototype, name, {
                get() { note(name); }, set(value) { note(name); }, configurable: true });
            ["detail", "relatedTarget", "bubbles", "composed", "0", "1"].forEach(trap);
            EventTarget.prototype.dispatchEvent = function (event) { note("dispatch " + event.type); };
            EventTarget.prototype.addEventListener = function (type) { note("listen " + type); };
            String = function () { note("String"); return "forged"; };
            queueMicrotask = () => note("queueMicrotask");`);
        doc.run(`
            window.addEventListener("__veltrum_ipc_message__", () => note("message"));
            window.dispatchEvent(new Event("__veltrum_ipc_ask__"));
            for (const text of ["k1", "k2", "k3"]) window.ipc.postMessage(text);`);
        await taskEnd();
        assert.deepEqual(doc.posts, [`${ADDRESS}\n1\nk1`, `${ADDRESS}\n2\nk2\nk3`]);
        assert.equal(doc.run("seen"),
            "listen __veltrum_ipc_message__;dispatch __veltrum_ipc_ask__;");
        assert.equal(Object.isFrozen(doc.run("window.ipc")), true);
        assert.throws(() => doc.run(`Object.defineProperty(window, "ipc", { value: {} })`),
            /Cannot redefine/);
    });
});
