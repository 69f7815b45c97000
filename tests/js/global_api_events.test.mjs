// The page side of events in the global API: listen, once, the page-only names of windows and
// web views, and the window helpers built on listen.
import assert from "node:assert/strict";
import { test } from "node:test";
import { makePage } from "./global_api_harness.mjs";

const plain = (value) => JSON.parse(JSON.stringify(value));

test("listen answers a function that unlistens its id; once unlistens before its handler runs", async () => {
    const order = [];
    const page = makePage({ onCall: (call) => order.push([call.cmd, call.wire.eventId]) });
    page.window.note = (entry) => order.push(entry);
    const stop = await page.run(
        "__BRIDGE__.event.listen('tick', (e) => note(['listen', e.id, e.payload]))",
    );
    await page.run("__BRIDGE__.event.once('tick', (e) => note(['once', e.id, e.payload]))");
    order.length = 0;
    await page.deliver("tick", 1);
    await page.deliver("tick", 2);
    await stop();
    await page.deliver("tick", 3);
    assert.deepEqual(plain(order), [
        ["listen", 0, 1],
        ["plugin:event|unlisten", 1],
        ["once", 1, 1],
        ["listen", 0, 2],
        ["plugin:event|unlisten", 0],
    ]);
    assert.deepEqual(page.lastCall().wire, { event: "tick", eventId: 0 });
});

test("created and error stay in the page: listen, once, emit and emitTo send nothing", async () => {
    const page = makePage();
    page.run(`var seen = [];
        var w = new __BRIDGE__.window.Window('x', { skip: true });
        var other = new __BRIDGE__.window.Window('y', { skip: true });`);
    const stop = await page.run("w.listen('bridge://created', (e) => seen.push(e))");
    await page.run("w.once('bridge://error', (e) => seen.push(e))");
    await page.run("other.listen('bridge://created', (e) => seen.push('other'))");
    await page.run("w.emit('bridge://created', 5)");
    await page.run("w.emitTo('main', 'bridge://error', 'bad')");
    await page.run("w.emit('bridge://error', 'again')");
    await stop();
    await page.run("w.emit('bridge://created', 6)");
    assert.deepEqual(plain(page.run("seen")), [
        { event: "bridge://created", id: -1, payload: 5 },
        { event: "bridge://error", id: -1, payload: "bad" },
    ]);
    assert.equal(page.calls.length, 0);
});

test("the constructors report their create command as created or error", async () => {
    // [constructor call, create command]
    const rows = [
        ["new A.window.Window('n', {})", "plugin:window|create"],
        [
            "new A.webview.Webview(A.window.getCurrentWindow(), 'n', {})",
            "plugin:webview|create_webview",
        ],
        ["new A.webviewWindow.WebviewWindow('n', {})", "plugin:webview|create_webview_window"],
    ];
    for (const [code, cmd] of rows) {
        for (const outcome of ["created", "error"]) {
            const page = makePage({
                answers: {
                    [cmd]: () => {
                        if (outcome === "error") throw "Command " + cmd + " not allowed by ACL";
                        return null;
                    },
                },
            });
            page.run("var A = __BRIDGE__;");
            const seen = await page.run(`new Promise((resolve) => {
                const o = ${code};
                o.listen('bridge://created', (e) => resolve(e));
                o.listen('bridge://error', (e) => resolve(e));
            })`);
            assert.equal(page.calls[0].cmd, cmd);
            assert.deepEqual(
                plain(seen),
                outcome === "created"
                    ? { event: "bridge://created", id: -1 }
                    : {
                          event: "bridge://error",
                          id: -1,
                          payload: `Command ${cmd} not allowed by ACL`,
                      },
                `${code} ${outcome}`,
            );
        }
    }
});

test("the window helpers hand over converted payloads without changing the shared event data", async () => {
    const page = makePage();
    page.run("var w = __BRIDGE__.window.getCurrentWindow(), D = __BRIDGE__.dpi, seen = [];");
    await page.run("w.listen('bridge://resize', (e) => seen.push(['raw', e.payload]))");
    await page.run(
        "w.onResized((e) => seen.push(['resized', e.payload instanceof D.PhysicalSize, e.payload, e.id]))",
    );
    await page.run(
        "w.onMoved((e) => seen.push(['moved', e.payload instanceof D.PhysicalPosition, e.payload]))",
    );
    await page.run("w.onScaleChanged((e) => seen.push(['scale', e.payload]))");
    await page.run("w.onThemeChanged((e) => seen.push(['theme', e.payload]))");
    await page.run("w.listen('bridge://resize', (e) => seen.push(['raw again', e.payload]))");
    assert.deepEqual(plain(page.calls[1].wire.target), { kind: "Window", label: "main" });

    await page.deliver("bridge://resize", { width: 800, height: 600 });
    await page.deliver("bridge://move", { x: -3, y: 4 });
    const scale = { scaleFactor: 1.5, size: { width: 1200, height: 900 } };
    await page.deliver("bridge://scale-change", scale);
    await page.deliver("bridge://theme-changed", "dark");
    assert.deepEqual(plain(page.run("seen")), [
        ["raw", { width: 800, height: 600 }],
        ["resized", true, { width: 800, height: 600 }, 1],
        ["raw again", { width: 800, height: 600 }],
        ["moved", true, { x: -3, y: 4 }],
        ["scale", scale],
        ["theme", "dark"],
    ]);
});

test("onCloseRequested destroys the window after the handler unless it prevented that", async () => {
    for (const prevent of [false, true]) {
        const page = makePage();
        page.run(`var w = __BRIDGE__.window.getCurrentWindow(), seen = [];`);
        await page.run(`w.onCloseRequested(async (request) => {
            seen.push([request.event, request.id, request.isPreventDefault()]);
            await Promise.resolve();
            if (${prevent}) request.preventDefault();
            seen.push(request.isPreventDefault());
        })`);
        assert.deepEqual(page.calls[0].wire.event, "bridge://close-requested");
        await page.deliver("bridge://close-requested", null);
        assert.deepEqual(plain(page.run("seen")), [
            ["bridge://close-requested", 0, false],
            prevent,
        ]);
        const destroys = page.calls.filter((c) => c.cmd === "plugin:window|destroy");
        assert.deepEqual(
            destroys.map((c) => c.wire),
            prevent ? [] : [{ label: "main" }],
            `prevent ${prevent}`,
        );
    }
});

test("onFocusChanged and onDragDropEvent map several events onto one handler and one remover", async () => {
    const page = makePage();
    page.run(`var w = __BRIDGE__.window.getCurrentWindow(), D = __BRIDGE__.dpi, seen = [];
        function record(e) {
            const p = e.payload;
            seen.push([e.event, typeof p === 'object' && p && p.position
                ? [p.type, p.paths, p.position instanceof D.PhysicalPosition, p.position]
                : p]);
        }`);
    const stopFocus = await page.run("w.onFocusChanged(record)");
    const stopDrag = await page.run("w.onDragDropEvent(record)");
    await page.deliver("bridge://focus");
    await page.deliver("bridge://blur");
    await page.deliver("bridge://drag-enter", { paths: ["C:\\a.txt"], position: { x: 1, y: 2 } });
    await page.deliver("bridge://drag-over", { position: { x: 3, y: 4 } });
    await page.deliver("bridge://drag-drop", { paths: ["C:\\a.txt"], position: { x: 5, y: 6 } });
    await page.deliver("bridge://drag-leave", null);
    assert.deepEqual(plain(page.run("seen")), [
        ["bridge://focus", true],
        ["bridge://blur", false],
        ["bridge://drag-enter", ["enter", ["C:\\a.txt"], true, { x: 1, y: 2 }]],
        ["bridge://drag-over", ["over", null, true, { x: 3, y: 4 }]],
        ["bridge://drag-drop", ["drop", ["C:\\a.txt"], true, { x: 5, y: 6 }]],
        ["bridge://drag-leave", { type: "leave" }],
    ]);
    await stopFocus();
    await stopDrag();
    const unlistened = page.calls.filter((c) => c.cmd === "plugin:event|unlisten");
    assert.deepEqual(unlistened.map((c) => c.wire.event).sort(), [
        "bridge://blur",
        "bridge://drag-drop",
        "bridge://drag-enter",
        "bridge://drag-leave",
        "bridge://drag-over",
        "bridge://focus",
    ]);
    assert.equal(page.listenerCount("bridge://drag-over"), 0);
});
