// The message channel on WebView2 (webview2_channel.js): the frozen window.ipc in the page's
// own world, handing texts to the engine's window.chrome.webview.postMessage, which it takes
// while the document starts. A vm context stands in for a document; `posts` are what the
// engine would hand the program.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import vm from "node:vm";
import { fillTemplate, readScript } from "./harness.mjs";

const MAX_TEXT = 16;
const TOO_LARGE = "ipc: the message is larger than the program takes";

// One document; `top` is false for a subframe, `engine` false for a page without the engine's
// object (a page in another browser).
function startDocument({ top = true, engine = true } = {}) {
    const posts = [];
    const errors = [];
    // The window as the document's global: an object of its own, as in the other channel
    // tests, since a vm context's global does not keep the attributes of its properties.
    const window = {};
    window.top = top ? window : {};
    if (engine) {
        const webview = {
            postMessage(text) {
                // The engine takes the call's receiver as given and copies a string natively.
                assert.equal(this, webview);
                posts.push(text);
            },
        };
        window.chrome = { webview };
    }
    const context = vm.createContext({ window, console: { error: (text) => errors.push(text) } });
    vm.runInContext(
        fillTemplate(readScript("webview2_channel.js"), { max_text: MAX_TEXT, too_large: TOO_LARGE }),
        context);
    return { posts, errors, run: (source) => vm.runInContext(source, context) };
}

describe("message channel on WebView2", () => {
    test("each text goes to the engine's channel as the string it is, in order", () => {
        const doc = startDocument();
        doc.run(`for (const text of ["a", "b\\nc", 7]) window.ipc.postMessage(text);`);
        assert.deepEqual(doc.posts, ["a", "b\nc", "7"]);
    });

    test("window.ipc and its postMessage cannot be replaced", () => {
        const doc = startDocument();
        assert.equal(doc.run(`Object.isFrozen(window.ipc)`), true);
        assert.throws(() => doc.run(`"use strict"; window.ipc = {};`), /read only|read-only/);
        assert.throws(() => doc.run(`Object.defineProperty(window, "ipc", { value: {} })`),
            /redefine/);
        assert.throws(() => doc.run(`"use strict"; window.ipc.postMessage = () => {};`),
            /read only|read-only/);
    });

    test("a text over the program's limit is refused in the page with the program's message", () => {
        const doc = startDocument();
        doc.run(`window.ipc.postMessage("x".repeat(${MAX_TEXT + 1}));
                 window.ipc.postMessage("x".repeat(${MAX_TEXT}));`);
        assert.deepEqual(doc.errors, [TOO_LARGE]);
        assert.deepEqual(doc.posts, ["x".repeat(MAX_TEXT)]);
    });

    test("in a subframe, and without the engine's object, the text is dropped", () => {
        for (const options of [{ top: false }, { engine: false }]) {
            const doc = startDocument(options);
            doc.run(`window.ipc.postMessage("dropped")`);
            assert.deepEqual(doc.posts, []);
            assert.deepEqual(doc.errors, []);
        }
    });

    test("page script that replaces what the channel calls later sees no text", () => {
        const doc = startDocument();
        doc.run(`
            globalThis.seen = "";
            const note = (what) => { seen += what + ";"; };
            window.chrome.webview.postMessage = (text) => note("post " + text);
            window.chrome.webview = { postMessage: (text) => note("object " + text) };
            Function.prototype.call = function () { note("call"); };
            Function.prototype.apply = function () { note("apply"); };
            Reflect.apply = () => note("Reflect.apply");
            String.prototype.toString = function () { note("toString"); return "forged"; };
            String = (value) => { note("String " + value); return "forged"; };
            for (const name of ["0", "length", "toJSON"]) {
                Object.defineProperty(Object.prototype, name, {
                    get() { note("get " + name); }, set(value) { note("set " + name); },
                    configurable: true });
            }
            window.ipc.postMessage("key text");`);
        assert.equal(doc.run("seen"), "");
        assert.deepEqual(doc.posts, ["key text"]);
    });
});
