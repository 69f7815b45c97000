// The global API object on a page prepared by the whole script list, with calls going out over
// the scheme transport.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
    EVENT_FUNCTION_NAME,
    LISTENER_REGISTRY_NAME,
    createPage,
    jsonAnswer,
    plain,
} from "./harness.mjs";
import { globalApiFiles } from "./global_api_harness.mjs";

function fullPage(fetch) {
    return createPage({
        globalApi: globalApiFiles(),
        pageApis: ["log_api.js", "shell_api.js"],
        fetch,
    });
}

test("the global API object sits on the prepared page with all fourteen namespaces", async () => {
    const page = fullPage((request) => jsonAnswer(JSON.parse(request.body).paths.join("/")));
    const api = page.window.__BRIDGE__;
    assert.deepEqual(Object.getOwnPropertyNames(api).sort(), [
        "app",
        "core",
        "dpi",
        "event",
        "image",
        "log",
        "menu",
        "mocks",
        "path",
        "shell",
        "tray",
        "webview",
        "webviewWindow",
        "window",
    ]);
    assert.equal(await page.run("__BRIDGE__.path.join('a', 'b')"), "a/b");
    assert.equal(page.fetches[0].url, "ipc://localhost/plugin%3Apath%7Cjoin");
    assert.equal(page.fetches[0].body, JSON.stringify({ paths: ["a", "b"] }));
    assert.equal(page.run("__BRIDGE__.path.sep()"), "/");
    assert.equal(page.run("__BRIDGE__.window.getCurrentWindow().label"), "main");
});

test("channels of the global API are the page's own channels and travel as channel texts", async () => {
    const page = fullPage(() => jsonAnswer([5, "item"]));
    page.run("var chosen = [];");
    const item = await page.run(
        "__BRIDGE__.menu.MenuItem.new({ text: 'A', action: (id) => chosen.push(id) })",
    );
    assert.equal(item.rid, 5);
    const body = JSON.parse(page.fetches[0].body);
    assert.match(body.handler, /^__CHANNEL__:\d+$/);
    // The menu group sends the id through the channel when the item is chosen.
    page.callback(Number(body.handler.split(":")[1]), { message: "item", id: 0 });
    assert.deepEqual(plain(page.run("chosen")), ["item"]);
    assert.ok(page.run("new __BRIDGE__.core.Channel().__BRIDGE_CHANNEL_MARKER__"));
});

test("a listener registered through the global API is called by the event delivery function", async () => {
    const page = fullPage(() => jsonAnswer(7));
    page.run("var seen = [];");
    await page.run(
        "__BRIDGE__.window.getCurrentWindow().onResized((e) => seen.push(e.payload.width))",
    );
    const body = JSON.parse(page.fetches[0].body);
    assert.deepEqual(body.target, { kind: "Window", label: "main" });
    // What the native listen script writes, then what an emit evaluates.
    page.run(`window["${LISTENER_REGISTRY_NAME}"] = { "bridge://resize": { 7: {
        target: { kind: "Window", label: "main" }, handler: window["_${body.handler}"] } } };`);
    page.window[EVENT_FUNCTION_NAME](
        { event: "bridge://resize", payload: { width: 640, height: 480 } },
        [7],
    );
    assert.deepEqual(plain(page.run("seen")), [640]);
});

test("on the prepared page every mock throws a TypeError", () => {
    const page = fullPage();
    for (const call of [
        "mockIPC(() => 1)",
        "mockWindows('x')",
        "mockConvertFileSrc('windows')",
        "clearMocks()",
    ]) {
        assert.throws(
            () => page.run(`__BRIDGE__.mocks.${call}`),
            (error) => error.constructor === page.run("TypeError"),
            call,
        );
    }
});
