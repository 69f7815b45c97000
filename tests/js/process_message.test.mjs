import assert from "node:assert/strict";
import { test } from "node:test";
import { createPage, readScript } from "./harness.mjs";

// The function is evaluated inside a page so that the values below come from the same realm as
// the script's ArrayBuffer, Map and Uint8Array.
const page = createPage();
const processIpcMessage = page.run(`(${readScript("process_message.js")})`);

test("raw values travel unchanged as application/octet-stream", () => {
    for (const source of [
        "new Uint8Array([1, 2])",
        "new Uint8Array([1, 2]).buffer",
        "new Float32Array(2)",
        "new DataView(new ArrayBuffer(4))",
        "[1, 2, 3]",
        "[]",
    ]) {
        const value = page.run(source);
        const { contentType, data } = processIpcMessage(value);
        assert.equal(contentType, "application/octet-stream", source);
        assert.equal(data, value, source);
    }
});

test("other values become JSON text with the replacements", () => {
    for (const [source, expected] of [
        [`({ a: 1, s: "x" })`, `{"a":1,"s":"x"}`],
        [`new Map([["a", 1], ["b", new Map([["c", 2]])]])`, `{"a":1,"b":{"c":2}}`],
        [`({ bytes: new Uint8Array([0, 255]) })`, `{"bytes":[0,255]}`],
        [`({ buffer: new Uint8Array([3, 4]).buffer })`, `{"buffer":[3,4]}`],
        // Only Uint8Array gets the array form inside JSON; other typed arrays stay objects.
        [`({ words: new Uint16Array([5]) })`, `{"words":{"0":5}}`],
        [
            `({ v: { __BRIDGE_TO_IPC_KEY__: () => ({ Logical: [1, 2] }) } })`,
            `{"v":{"Logical":[1,2]}}`,
        ],
        [`({ ch: { __BRIDGE_CHANNEL_MARKER__: true, id: 7 } })`, `{"ch":"__CHANNEL__:7"}`],
        [
            `({ ch: { __BRIDGE_CHANNEL_MARKER__: 1, id: "7" } })`,
            `{"ch":{"__BRIDGE_CHANNEL_MARKER__":1,"id":"7"}}`,
        ],
        // The serialise member wins over the channel marker.
        [
            `({ b: { __BRIDGE_CHANNEL_MARKER__: 1, id: 1, __BRIDGE_TO_IPC_KEY__: () => "own" } })`,
            `{"b":"own"}`,
        ],
        [`({ nested: [new Map([["k", new Uint8Array([9])]])] })`, `{"nested":[{"k":[9]}]}`],
        [`null`, `null`],
        [`"text"`, `"text"`],
    ]) {
        const { contentType, data } = processIpcMessage(page.run(source));
        assert.equal(contentType, "application/json", source);
        assert.equal(data, expected, source);
    }
});
