import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
    DEFAULT_VALUES,
    answer,
    createPage,
    jsonAnswer,
    nextUnhandledRejection,
    plain,
} from "./harness.mjs";

const hasProperty = (page, id) => Object.prototype.hasOwnProperty.call(page.window, "_" + id);

function callIds(page, index = 0) {
    const { headers } = page.fetches[index];
    return { callback: Number(headers["bridge-callback"]), error: Number(headers["bridge-error"]) };
}

describe("invoke", () => {
    for (const { name, answerWith, settles } of [
        { name: "success", answerWith: "callback", settles: "fulfilled" },
        { name: "error", answerWith: "error", settles: "rejected" },
    ]) {
        test(`settles once on ${name} and removes both callback properties`, async () => {
            const page = createPage();
            const promise = page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version")`);
            const ids = callIds(page);
            assert.ok(hasProperty(page, ids.callback) && hasProperty(page, ids.error));

            page.callback(ids[answerWith], { first: true });
            const [outcome] = await Promise.allSettled([promise]);
            assert.equal(outcome.status, settles);
            assert.deepEqual(plain(outcome.value ?? outcome.reason), { first: true });
            assert.ok(!hasProperty(page, ids.callback) && !hasProperty(page, ids.error));
            // A late second answer finds nothing to call.
            assert.throws(() => page.callback(ids.callback, 2), TypeError);
            assert.throws(() => page.callback(ids.error, 2), TypeError);
        });
    }

    test("callback ids come from the random source in its order, past a refill of the batch", () => {
        // The harness's source hands out 1000, 1001, ... in order.
        const page = createPage();
        const ids = page.run(`
            const ids = [];
            for (let i = 0; i < 300; i += 1) {
                ids.push(__BRIDGE_INTERNALS__.transformCallback(() => {}, true));
            }
            ids
        `);
        assert.deepEqual([...ids], Array.from({ length: 300 }, (_, i) => 1000 + i));
    });

    test("an id whose callback property exists is passed over, so each call keeps its own", async () => {
        const page = createPage({ ids: [7, 7, 8, 8, 9, 10] });
        page.run(`window._10 = "the page's own"`);
        const first = page.run(`__BRIDGE_INTERNALS__.invoke("a")`);
        const second = page.run(`__BRIDGE_INTERNALS__.invoke("b")`);
        assert.deepEqual(
            page.fetches.map((f) => [f.headers["bridge-callback"], f.headers["bridge-error"]]),
            [["7", "8"], ["9", "1000"]]
        );
        assert.equal(page.window._10, "the page's own");
        page.callback(9, "second");
        page.callback(7, "first");
        assert.deepEqual(await Promise.all([first, second]), ["first", "second"]);
    });

    test("payload defaults to an empty object, null stays null", async () => {
        const page = createPage();
        page.run(`__BRIDGE_INTERNALS__.invoke("a"); __BRIDGE_INTERNALS__.invoke("b", null)`);
        assert.deepEqual(
            page.fetches.map((f) => f.body),
            ["{}", "null"]
        );
    });

    test("an unserialisable payload rejects and leaves no callback property", async () => {
        const page = createPage();
        const before = Object.getOwnPropertyNames(page.window).length;
        await assert.rejects(
            page.run(`__BRIDGE_INTERNALS__.invoke("a", { n: 1n })`),
            (e) => e.name === "TypeError"
        );
        assert.equal(Object.getOwnPropertyNames(page.window).length, before);
        assert.equal(page.fetches.length, 0);
    });

    test("calls made before the router exists are sent in order once it appears", async () => {
        const early = {
            name: "early.js",
            text: `invoke("first");\ninvoke("second");\n`,
        };
        const page = createPage({
            sections: ["init_pattern.js", "init_core.js", early, "init_router.js"],
        });
        assert.equal(page.fetches.length, 0);
        await page.nextFetch((f) => f.url.endsWith("/second"));
        assert.deepEqual(
            page.fetches.map((f) => f.url),
            ["ipc://localhost/first", "ipc://localhost/second"]
        );
    });
});

describe("scheme transport", () => {
    for (const { form, url } of [
        { form: "own-scheme", url: "ipc://localhost/plugin%3Aapp%7Cversion" },
        { form: "https-subdomain", url: "https://ipc.localhost/plugin%3Aapp%7Cversion" },
    ]) {
        test(`posts to ${url}`, () => {
            const page = createPage({ values: { scheme_form: form } });
            page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version")`);
            assert.equal(page.fetches[0].url, url);
            assert.equal(page.fetches[0].method, "POST");
        });
    }

    test("sends content type, callback ids and invoke key; options.headers replace them", () => {
        const page = createPage({ ids: [7, 8, 9, 10] });
        page.run(`
            __BRIDGE_INTERNALS__.invoke("plugin:app|version", { a: 1 });
            __BRIDGE_INTERNALS__.invoke("plugin:app|version", { a: 1 }, {
                headers: {
                    "content-type": "text/plain",
                    "Bridge-Channel-Id": "42",
                    "X-Extra": "x",
                },
            });
        `);
        assert.deepEqual(page.fetches[0].headers, {
            "bridge-callback": "7",
            "bridge-error": "8",
            "bridge-invoke-key": DEFAULT_VALUES.invoke_key,
            "content-type": "application/json",
        });
        assert.equal(page.fetches[0].body, '{"a":1}');
        assert.deepEqual(page.fetches[1].headers, {
            "bridge-callback": "9",
            "bridge-channel-id": "42",
            "bridge-error": "10",
            "bridge-invoke-key": DEFAULT_VALUES.invoke_key,
            "content-type": "text/plain",
            "x-extra": "x",
        });
    });

    test("raw payloads go as they are with application/octet-stream", () => {
        const page = createPage();
        const bytes = page.run(`const bytes = new Uint8Array([1, 2, 3]); bytes`);
        page.run(`__BRIDGE_INTERNALS__.invoke("a", bytes)`);
        assert.equal(page.fetches[0].headers["content-type"], "application/octet-stream");
        assert.equal(page.fetches[0].body, bytes);
    });

    const bytes = new Uint8Array([0, 255, 7]);
    for (const { name, response, settles, check } of [
        {
            name: "application/json with ok is parsed",
            response: () => jsonAnswer({ width: 800 }),
            settles: "fulfilled",
            check: (v) => assert.deepEqual(plain(v), { width: 800 }),
        },
        {
            name: "application/json with error rejects with the parsed value",
            response: () => jsonAnswer({ code: 3 }, { response: "error" }),
            settles: "rejected",
            check: (v) => assert.deepEqual(plain(v), { code: 3 }),
        },
        {
            name: "only the part before the first comma counts",
            response: () => answer("[1]", { contentType: "application/json, text/plain" }),
            settles: "fulfilled",
            check: (v) => assert.deepEqual(plain(v), [1]),
        },
        {
            name: "text/plain without Bridge-Response rejects with the text",
            response: () =>
                answer("missing Origin header", {
                    contentType: "text/plain",
                    response: null,
                    status: 500,
                }),
            settles: "rejected",
            check: (v) => assert.equal(v, "missing Origin header"),
        },
        {
            name: "any other type is read as an ArrayBuffer",
            response: () => answer(bytes, { contentType: "application/octet-stream" }),
            settles: "fulfilled",
            check: (v) => {
                assert.equal(Object.prototype.toString.call(v), "[object ArrayBuffer]");
                assert.deepEqual([...new Uint8Array(v)], [...bytes]);
            },
        },
        {
            name: "a missing content type is read as an ArrayBuffer",
            response: () => new Response(bytes, { headers: { "Bridge-Response": "ok" } }),
            settles: "fulfilled",
            check: (v) => assert.equal(v.byteLength, 3),
        },
    ]) {
        test(`answer: ${name}`, async () => {
            const page = createPage({ fetch: response });
            const call = page.run(`__BRIDGE_INTERNALS__.invoke("a")`);
            const [outcome] = await Promise.allSettled([call]);
            assert.equal(outcome.status, settles);
            check(outcome.value ?? outcome.reason);
            assert.equal(page.messages.length, 0);
        });
    }

    test("an answer without its callback property is reported with the id", async () => {
        const page = createPage({ fetch: () => jsonAnswer(1) });
        page.run(`__BRIDGE_INTERNALS__.postMessage({ cmd: "a", callback: 5, error: 6 })`);
        const warning = await page.nextConsole((c) => c.level === "warn");
        assert.match(String(warning.args[0]), /\b5\b.*reloaded/);
    });
});

describe("fallback to the message transport", () => {
    for (const { name, fetch, options } of [
        { name: "a rejected fetch", fetch: () => Promise.reject(new TypeError("blocked")) },
        { name: "a fetch that throws", fetch: () => { throw new TypeError("refused by policy"); } },
        { name: "an unreadable body", fetch: () => answer("{not json") },
        {
            name: "an invalid extra header",
            fetch: () => jsonAnswer(1),
            options: { headers: { "a b": "x" } },
        },
    ]) {
        test(`after ${name} the same record goes by message, and so do later calls`, async () => {
            const page = createPage({ fetch, ids: [11, 12, 13, 14] });
            page.window.options = page.run(`(${JSON.stringify(options ?? null)})`);
            const first = page.run(
                `__BRIDGE_INTERNALS__.invoke("plugin:app|version", { a: [1] }, options ?? {})`
            );
            const text = await page.nextMessage();
            assert.deepEqual(JSON.parse(text), {
                cmd: "plugin:app|version",
                callback: 11,
                error: 12,
                payload: { a: [1] },
                options: { ...options, customProtocolIpcBlocked: true },
                __BRIDGE_INVOKE_KEY__: DEFAULT_VALUES.invoke_key,
            });
            const warned = (c) => c.level === "warn" && /message channel/.test(c.args[0]);
            assert.ok(page.console.some(warned));
            const fetchesBefore = page.fetches.length;

            // The answer now comes as a callback script.
            page.callback(11, "4.0.0");
            assert.equal(await first, "4.0.0");

            page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|name", new Uint8Array([1, 2]))`);
            const second = JSON.parse(await page.nextMessage(() => true, 1));
            assert.equal(second.cmd, "plugin:app|name");
            assert.deepEqual(second.payload, [1, 2]);
            assert.equal(second.options.customProtocolIpcBlocked, true);
            assert.equal(page.fetches.length, fetchesBefore);
        });
    }

    test("a throwing success callback does not send the call again", async () => {
        const page = createPage({ fetch: () => jsonAnswer(1), ids: [21, 22] });
        const surfaced = nextUnhandledRejection();
        page.run(`
            const fail = () => { throw new Error("page bug"); };
            Object.defineProperty(window, "_21", { value: fail, configurable: true });
            __BRIDGE_INTERNALS__.postMessage({ cmd: "a", callback: 21, error: 22, payload: {} });
        `);
        assert.equal((await surfaced).message, "page bug");
        // A second call shows which transport the page now uses.
        page.run(`__BRIDGE_INTERNALS__.postMessage({ cmd: "b", callback: 23, error: 24 })`);
        assert.equal(page.messages.length, 0);
        assert.equal(page.fetches.length, 2);
    });
});

test("convertFileSrc", () => {
    for (const { form, args, expected } of [
        { form: "own-scheme", args: ["/a b.png"], expected: "asset://localhost/%2Fa%20b.png" },
        { form: "own-scheme", args: ["x|y", "ipc"], expected: "ipc://localhost/x%7Cy" },
        { form: "https-subdomain", args: ["/a b"], expected: "https://asset.localhost/%2Fa%20b" },
        { form: "https-subdomain", args: ["ü", "ipc"], expected: "https://ipc.localhost/%C3%BC" },
    ]) {
        const page = createPage({ values: { scheme_form: form } });
        page.window.args = page.run(`(${JSON.stringify(args)})`);
        assert.equal(page.run(`__BRIDGE_INTERNALS__.convertFileSrc(...args)`), expected);
    }
});
