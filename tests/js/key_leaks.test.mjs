// A hostile page replaces every global and prototype member the bridge might touch (the traps
// of key_traps.js) and then calls through both transports: none of its traps ever sees the
// invoke key, although every call carries it to the native side.
import assert from "node:assert/strict";
import { test } from "node:test";

import { DEFAULT_VALUES, createPage, jsonAnswer, readScript } from "./harness.mjs";

const KEY = DEFAULT_VALUES.invoke_key;
const TRAPS = readScript("../../tests/js/key_traps.js");

// A payload with every kind that the process-message function converts, a serialise member
// and a channel.
const PAYLOAD = `({
    map: new Map([["a", 1]]),
    bytes: new Uint8Array([1, 2, 3]),
    buffer: new Uint8Array([4]).buffer,
    size: { __BRIDGE_TO_IPC_KEY__() { return { width: 1 }; } },
    plain: { nested: [1, "two"] },
})`;

function pageWithTraps(options) {
    const page = createPage(options);
    page.run(TRAPS, "key_traps.js");
    page.run(`var traps = installKeyTraps();`);
    return page;
}

function assertKeyUnseen(page) {
    const texts = page.run(`traps.texts()`);
    const leaks = Array.from(texts).filter((text) => text.includes(KEY));
    assert.deepEqual(leaks, [], "a trap saw the invoke key");
    return texts;
}

test("no trap sees the key on the scheme transport", async () => {
    const page = pageWithTraps({ fetch: () => jsonAnswer("4.0.0") });
    const control = "a text the page hands to its own traps";
    page.run(`traps.probe(${JSON.stringify(control)})`);
    const value = await page.run(
        `__BRIDGE_INTERNALS__.invoke("plugin:app|version", ${PAYLOAD}, ` +
            `{ headers: { "X-Extra": "yes", "Bridge-Callback": "7" } })`
    );
    assert.equal(value, "4.0.0");
    const request = page.fetches.find((f) => f.url.startsWith("ipc:"));
    assert.equal(request.headers["bridge-invoke-key"], KEY);
    // The caller's header replaces ours of the same name, in any letter case.
    assert.equal(request.headers["bridge-callback"], "7");
    assert.equal(request.headers["x-extra"], "yes");
    assert.deepEqual(JSON.parse(request.body), {
        map: { a: 1 },
        bytes: [1, 2, 3],
        buffer: [4],
        size: { width: 1 },
        plain: { nested: [1, "two"] },
    });

    const texts = assertKeyUnseen(page);
    // The traps work: they saw the page's own text, and the page's serialise member was called.
    assert.ok(texts.some((text) => text.includes(control)));
    const hits = Array.from(page.run(`traps.hits()`));
    assert.ok(hits.includes("Object.prototype.__BRIDGE_TO_IPC_KEY__"), hits.join(", "));
});

test("no trap sees the key on the message transport", async () => {
    const page = pageWithTraps({
        fetch: () => {
            throw new TypeError("the scheme is blocked");
        },
    });
    const call = page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version", ${PAYLOAD})`);
    const text = await page.nextMessage();
    const record = JSON.parse(text);
    assert.equal(record.__BRIDGE_INVOKE_KEY__, KEY);
    assert.equal(record.options.customProtocolIpcBlocked, true);
    assert.deepEqual(record.payload.map, { a: 1 });
    page.callback(record.callback, "4.0.0");
    assert.equal(await call, "4.0.0");

    // A later call goes straight to the message transport.
    page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version", {}, { headers: { a: "b" } })`);
    const second = JSON.parse(await page.nextMessage((_text, index) => index === 1));
    assert.deepEqual(second.options.headers, { a: "b" });
    assertKeyUnseen(page);
});

// Each vector of a page that read the key before, alone, and some others: the page calls by
// the scheme, makes the scheme fail with a header value the engine refuses, and calls again,
// now by message.
const VECTORS = [
    ["Headers.prototype.set"],
    ["window.Headers"],
    ["window.fetch"],
    ["Object.prototype.integrity"],
    ["Object.prototype.toJSON"],
    ["Object.prototype.__BRIDGE_TO_IPC_KEY__"],
    ["JSON.stringify"],
    ["Object.prototype.headers", "Object.prototype.then", "Object.prototype.value"],
    ["Array.prototype.@@Symbol.iterator", "Array.prototype.map", "Array.from"],
    ["Map@@hasInstance", "Uint8Array@@hasInstance", "ArrayBuffer@@hasInstance"],
    ["Promise.prototype.then", "window.Promise"],
    ["Function.prototype.call", "Function.prototype.apply", "Function.prototype.bind"],
    ["String.prototype.split", "String.prototype.toLowerCase", "window.String"],
    ["Reflect.apply", "Object.assign", "Object.defineProperty"],
    ["TextEncoder.prototype.encode", "crypto.getRandomValues", "window.encodeURIComponent"],
];

for (const only of VECTORS) {
    test(`no trap sees the key with ${only.join(", ")} alone`, async () => {
        const page = createPage({ fetch: () => jsonAnswer("4.0.0") });
        page.run(TRAPS, "key_traps.js");
        page.run(`var traps = installKeyTraps(${JSON.stringify(only)});`);
        const byScheme = await page.run(
            `__BRIDGE_INTERNALS__.invoke("plugin:app|version", ${PAYLOAD})`
        );
        assert.equal(byScheme, "4.0.0");
        page.run(`__BRIDGE_INTERNALS__.invoke("a", ${PAYLOAD}, { headers: { x: "a\\nb" } })`);
        const record = JSON.parse(await page.nextMessage());
        assert.equal(record.__BRIDGE_INVOKE_KEY__, KEY);
        assert.equal(page.fetches.find((f) => f.url.startsWith("ipc:")).headers["bridge-invoke-key"], KEY);
        assertKeyUnseen(page);
    });
}

test("a trap that throws fails only the page's own call, without the key", async () => {
    const page = createPage({ fetch: () => jsonAnswer(1) });
    page.run(TRAPS, "key_traps.js");
    page.run(`var traps = installKeyTraps();
        Object.prototype.toJSON = function () { throw new Error("no"); };`);
    await assert.rejects(
        page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version", { a: {} })`),
        /no/
    );
    assertKeyUnseen(page);
});
