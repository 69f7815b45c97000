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

// What the replacer made before byte arrays had a faster road: Array.from for every byte
// array, so JSON.stringify wrote each byte through the replacer. The faster road must give
// the same text for every value, including when a page has replaced what Array.from calls.
const genericText = page.run(`(function () {
    function replacer(_key, value) {
        if (typeof value !== "object" || value === null) return value;
        if (Map.prototype.isPrototypeOf(value)) return Object.fromEntries(value.entries());
        if (Uint8Array.prototype.isPrototypeOf(value)) return Array.from(value);
        if (ArrayBuffer.prototype.isPrototypeOf(value)) return Array.from(new Uint8Array(value));
        if ("__BRIDGE_TO_IPC_KEY__" in value) return value.__BRIDGE_TO_IPC_KEY__();
        if ("__BRIDGE_CHANNEL_MARKER__" in value && typeof value.id === "number") {
            return "__CHANNEL__:" + value.id;
        }
        return value;
    }
    return (value) => JSON.stringify(value, replacer);
})()`);

test("byte arrays inside JSON give the same text as the generic replacer", () => {
    const every = "Uint8Array.from({ length: 256 }, (_, i) => i)";
    const large = "Uint8Array.from({ length: 200000 }, (_, i) => (i * 31 + 7) & 255)";
    for (const source of [
        `({ bytes: new Uint8Array([]) })`,
        `({ bytes: new Uint8Array([0]) })`,
        `({ bytes: ${every} })`,
        `({ payload: ${large}, after: "x", options: { a: 1 } })`,
        `({ a: new Uint8Array([1, 2]), b: [new Uint8Array([3]), "s", new Uint8Array([255, 0])] })`,
        `({ view: ${every}.subarray(250, 253) })`,
        `({ buffer: ${every}.buffer })`,
        `({ empty: new ArrayBuffer(0), some: new ArrayBuffer(3) })`,
        `new Map([["m", new Uint8Array([7, 8])], ["n", new Map([["o", new Uint8Array([9])]])]])`,
        // Strings that look like what the text might hold in place of a byte array.
        `({ s: '"[1,2]"', t: "bytes-0", u: new Uint8Array([4]), "k\\"0\\"": "\\"" })`,
        `({ nested: { toJSON() { return { inner: new Uint8Array([5, 6]) }; } } })`,
        `({ own: { __BRIDGE_TO_IPC_KEY__: () => ({ raw: new Uint8Array([10]) }) } })`,
        // A subclass and a wrong receiver take the generic road.
        `({ sub: new (class extends Uint8Array {})([1, 2]) })`,
    ]) {
        const value = page.run(source);
        const { contentType, data } = processIpcMessage(value);
        assert.equal(contentType, "application/json", source);
        assert.equal(data, genericText(value), source);
    }
});

test("a page that replaced the byte iterator sees its own iterator used, as before", () => {
    const patched = createPage();
    const process = patched.run(`(${readScript("process_message.js")})`);
    // Each replacement yields one fixed number per byte; the text must show it.
    const texts = patched.run(`(function (process) {
        const results = [];
        const bytes = new Uint8Array([1, 2, 3]);
        const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
        const IteratorPrototype = Object.getPrototypeOf([][Symbol.iterator]());
        function* nines() { for (let i = 0; i < 2; i += 1) yield 9; }
        const own = new Uint8Array([1, 2, 3]);
        Object.defineProperty(own, Symbol.iterator, { value: nines, configurable: true });
        results.push(process({ b: own }).data);
        Uint8Array.prototype[Symbol.iterator] = nines;
        results.push(process({ b: bytes }).data);
        delete Uint8Array.prototype[Symbol.iterator];
        const values = TypedArrayPrototype[Symbol.iterator];
        TypedArrayPrototype[Symbol.iterator] = nines;
        results.push(process({ b: bytes }).data);
        TypedArrayPrototype[Symbol.iterator] = values;
        const next = IteratorPrototype.next;
        IteratorPrototype.next = function () {
            const step = next.call(this);
            return step.done ? step : { value: 9, done: false };
        };
        results.push(process({ b: bytes }).data);
        IteratorPrototype.next = next;
        results.push(process({ b: bytes }).data);
        return results;
    })`)(process);
    assert.deepEqual(Array.from(texts), [
        `{"b":[9,9]}`,
        `{"b":[9,9]}`,
        `{"b":[9,9]}`,
        `{"b":[9,9,9]}`,
        `{"b":[1,2,3]}`,
    ]);
});

test("a call made from a page's toJSON while a text is made keeps its own byte arrays", () => {
    const inner = page.run(`(function (process) {
        let innerText = null;
        const value = {
            first: new Uint8Array([1]),
            middle: { toJSON() { innerText = process({ x: new Uint8Array([2, 3]) }).data; return 0; } },
            last: new Uint8Array([4]),
        };
        return [process(value).data, innerText];
    })`)(processIpcMessage);
    assert.deepEqual(Array.from(inner), [`{"first":[1],"middle":0,"last":[4]}`, `{"x":[2,3]}`]);
});
