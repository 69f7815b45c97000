// Each member of the global API sends one command with the payload its native counterpart reads.
import assert from "node:assert/strict";
import { test } from "node:test";
import { makePage, normalise } from "./global_api_harness.mjs";

// [what the page calls, command, payload as it travels (undefined: no payload)]. `a` is the
// global API object of the page; the code runs inside the page.
const ROWS = [
    // app
    ["a.app.getName()", "plugin:app|name", undefined],
    ["a.app.getVersion()", "plugin:app|version", undefined],
    ["a.app.getBridgeVersion()", "plugin:app|bridge_version", undefined],
    ["a.app.hide()", "plugin:app|app_hide", undefined],
    ["a.app.show()", "plugin:app|app_show", undefined],
    ["a.app.setTheme('dark')", "plugin:app|set_app_theme", { theme: "dark" }],
    ["a.app.defaultWindowIcon()", "plugin:app|default_window_icon", undefined],
    // core
    ["a.core.invoke('plugin:x|y', { k: 1 })", "plugin:x|y", { k: 1 }],
    ["a.core.invoke('plugin:x|y')", "plugin:x|y", {}],
    ["a.core.checkPermissions('clipboard')", "plugin:clipboard|check_permissions", undefined],
    ["a.core.requestPermissions('clipboard')", "plugin:clipboard|request_permissions", undefined],
    ["new a.core.Resource(7).close()", "plugin:resources|close", { rid: 7 }],
    [
        "a.core.addPluginListener('geo', 'moved', () => {})",
        "plugin:geo|registerListener",
        { event: "moved", handler: "<channel>" },
    ],
    [
        "new a.core.PluginListener('geo', 'moved', 12).unregister()",
        "plugin:geo|remove_listener",
        { event: "moved", channelId: 12 },
    ],
    // event
    [
        "a.event.listen('my-event', () => {})",
        "plugin:event|listen",
        { event: "my-event", target: { kind: "Any" }, handler: "<callback>" },
    ],
    [
        "a.event.listen('e', () => {}, { target: 'main' })",
        "plugin:event|listen",
        { event: "e", target: { kind: "AnyLabel", label: "main" }, handler: "<callback>" },
    ],
    [
        "a.event.once('e', () => {}, { target: { kind: 'App' } })",
        "plugin:event|listen",
        { event: "e", target: { kind: "App" }, handler: "<callback>" },
    ],
    ["a.event.emit('e', { n: 1 })", "plugin:event|emit", { event: "e", payload: { n: 1 } }],
    ["a.event.emit('e')", "plugin:event|emit", { event: "e" }],
    [
        "a.event.emitTo('main', 'e', 2)",
        "plugin:event|emit_to",
        { target: { kind: "AnyLabel", label: "main" }, event: "e", payload: 2 },
    ],
    [
        "a.event.emitTo({ kind: 'Webview', label: 'w' }, 'e', 2)",
        "plugin:event|emit_to",
        { target: { kind: "Webview", label: "w" }, event: "e", payload: 2 },
    ],
    // image
    [
        "a.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1)",
        "plugin:image|new",
        { rgba: [1, 2, 3, 4], width: 1, height: 1 },
    ],
    ["a.image.Image.fromBytes([9])", "plugin:image|from_bytes", { bytes: [9] }],
    ["a.image.Image.fromPath('i.png')", "plugin:image|from_path", { path: "i.png" }],
    ["new a.image.Image(5).rgba()", "plugin:image|rgba", { rid: 5 }],
    ["new a.image.Image(5).size()", "plugin:image|size", { rid: 5 }],
    // path
    ["a.path.appLogDir()", "plugin:path|resolve_directory", { directory: 17 }],
    ["a.path.audioDir()", "plugin:path|resolve_directory", { directory: 1 }],
    ["a.path.templateDir()", "plugin:path|resolve_directory", { directory: 23 }],
    ["a.path.resourceDir()", "plugin:path|resolve_directory", { directory: 11 }],
    [
        "a.path.resolveResource('x/y')",
        "plugin:path|resolve_directory",
        { directory: 11, path: "x/y" },
    ],
    ["a.path.basename('a.txt', '.txt')", "plugin:path|basename", { path: "a.txt", ext: ".txt" }],
    ["a.path.dirname('a/b')", "plugin:path|dirname", { path: "a/b" }],
    ["a.path.extname('a.b')", "plugin:path|extname", { path: "a.b" }],
    ["a.path.normalize('a/./b')", "plugin:path|normalize", { path: "a/./b" }],
    ["a.path.isAbsolute('C:\\\\x')", "plugin:path|is_absolute", { path: "C:\\x" }],
    ["a.path.join('a', 'b', 'c')", "plugin:path|join", { paths: ["a", "b", "c"] }],
    ["a.path.resolve()", "plugin:path|resolve", { paths: [] }],
    // menu
    [
        "a.menu.MenuItem.new({ text: 'A', id: 'a', action: () => {} })",
        "plugin:menu|new",
        { kind: "MenuItem", options: { text: "A", id: "a" }, handler: "<channel>" },
    ],
    ["a.menu.Menu.new()", "plugin:menu|new", { kind: "Menu", handler: "<channel>" }],
    [
        "a.menu.Menu.new({ items: [new a.menu.MenuItem(4, 'i'), { text: 'B', action() {} }," +
            " { text: 'C', icon: new a.image.Image(6) }] })",
        "plugin:menu|new",
        {
            kind: "Menu",
            options: {
                items: [
                    [4, "MenuItem"],
                    { text: "B", handler: "<channel>" },
                    { text: "C", icon: 6 },
                ],
            },
            handler: "<channel>",
        },
    ],
    ["a.menu.Menu.default()", "plugin:menu|create_default", undefined],
    ["new a.menu.MenuItem(4, 'i').text()", "plugin:menu|text", { rid: 4, kind: "MenuItem" }],
    [
        "new a.menu.Submenu(4, 's').setEnabled(false)",
        "plugin:menu|set_enabled",
        { rid: 4, kind: "Submenu", enabled: false },
    ],
    [
        "new a.menu.IconMenuItem(4, 'i').setAccelerator('Ctrl+S')",
        "plugin:menu|set_accelerator",
        { rid: 4, kind: "Icon", accelerator: "Ctrl+S" },
    ],
    [
        "new a.menu.PredefinedMenuItem(4, 'p').setText('Copy')",
        "plugin:menu|set_text",
        { rid: 4, kind: "Predefined", text: "Copy" },
    ],
    ["new a.menu.CheckMenuItem(4, 'c').isChecked()", "plugin:menu|is_checked", { rid: 4 }],
    [
        "new a.menu.CheckMenuItem(4, 'c').setChecked(true)",
        "plugin:menu|set_checked",
        { rid: 4, checked: true },
    ],
    [
        "new a.menu.IconMenuItem(4, 'i').setIcon(a.menu.NativeIcon.Folder)",
        "plugin:menu|set_icon",
        { rid: 4, icon: "Folder" },
    ],
    [
        "new a.menu.Menu(3, 'm').insert([new a.menu.CheckMenuItem(4, 'c')], 2)",
        "plugin:menu|insert",
        { rid: 3, kind: "Menu", items: [[4, "Check"]], position: 2 },
    ],
    [
        "new a.menu.Submenu(3, 's').remove(new a.menu.MenuItem(4, 'i'))",
        "plugin:menu|remove",
        { rid: 3, kind: "Submenu", item: [4, "MenuItem"] },
    ],
    [
        "new a.menu.Menu(3, 'm').removeAt(0)",
        "plugin:menu|remove_at",
        { rid: 3, kind: "Menu", position: 0 },
    ],
    ["new a.menu.Menu(3, 'm').get('x')", "plugin:menu|get", { rid: 3, kind: "Menu", id: "x" }],
    [
        "new a.menu.Menu(3, 'm').popup(new a.dpi.LogicalPosition(1, 2), a.window.getCurrentWindow())",
        "plugin:menu|popup",
        { rid: 3, kind: "Menu", window: "main", at: { Logical: { x: 1, y: 2 } } },
    ],
    [
        "new a.menu.Menu(3, 'm').popup()",
        "plugin:menu|popup",
        { rid: 3, kind: "Menu", window: null, at: null },
    ],
    ["new a.menu.Menu(3, 'm').setAsAppMenu()", "plugin:menu|set_as_app_menu", { rid: 3 }],
    [
        "new a.menu.Menu(3, 'm').setAsWindowMenu(a.window.getCurrentWindow())",
        "plugin:menu|set_as_window_menu",
        { rid: 3, window: "main" },
    ],
    [
        "new a.menu.Submenu(3, 's').setAsWindowsMenuForNSApp()",
        "plugin:menu|set_as_windows_menu_for_nsapp",
        { rid: 3 },
    ],
    [
        "new a.menu.Submenu(3, 's').setAsHelpMenuForNSApp()",
        "plugin:menu|set_as_help_menu_for_nsapp",
        { rid: 3 },
    ],
    // tray
    ["a.tray.TrayIcon.getById('t')", "plugin:tray|get_by_id", { id: "t" }],
    ["a.tray.TrayIcon.removeById('t')", "plugin:tray|remove_by_id", { id: "t" }],
    [
        "a.tray.TrayIcon.new({ tooltip: 'T', menu: new a.menu.Menu(3, 'm'), action() {} })",
        "plugin:tray|new",
        { options: { tooltip: "T", menu: [3, "Menu"] }, handler: "<channel>" },
    ],
    [
        "new a.tray.TrayIcon(9, 't').setMenu(new a.menu.Menu(3, 'm'))",
        "plugin:tray|set_menu",
        { rid: 9, menu: [3, "Menu"] },
    ],
    [
        "new a.tray.TrayIcon(9, 't').setIconAsTemplate(true)",
        "plugin:tray|set_icon_as_template",
        { rid: 9, asTemplate: true },
    ],
    [
        "new a.tray.TrayIcon(9, 't').setTempDirPath('/tmp')",
        "plugin:tray|set_temp_dir_path",
        { rid: 9, path: "/tmp" },
    ],
    [
        "new a.tray.TrayIcon(9, 't').setMenuOnLeftClick(false)",
        "plugin:tray|set_show_menu_on_left_click",
        { rid: 9, onLeft: false },
    ],
    // window
    ["a.window.getAllWindows()", "plugin:window|get_all_windows", undefined],
    ["w.isFullscreen()", "plugin:window|is_fullscreen", { label: "main" }],
    ["w.innerPosition()", "plugin:window|inner_position", { label: "main" }],
    ["w.toggleMaximize()", "plugin:window|toggle_maximize", { label: "main" }],
    ["w.setTitle('T')", "plugin:window|set_title", { label: "main", value: "T" }],
    ["w.setAlwaysOnTop(true)", "plugin:window|set_always_on_top", { label: "main", value: true }],
    [
        "w.setSize(new a.dpi.LogicalSize(400, 300))",
        "plugin:window|set_size",
        { label: "main", value: { Logical: { width: 400, height: 300 } } },
    ],
    ["w.setMinSize(null)", "plugin:window|set_min_size", { label: "main", value: null }],
    [
        "w.setPosition(new a.dpi.PhysicalPosition(5, 6))",
        "plugin:window|set_position",
        { label: "main", value: { Physical: { x: 5, y: 6 } } },
    ],
    ["w.setIcon(new a.image.Image(8))", "plugin:window|set_icon", { label: "main", value: 8 }],
    [
        "w.setEffects({ effects: [a.window.Effect.Mica] })",
        "plugin:window|set_effects",
        { label: "main", value: { effects: ["mica"] } },
    ],
    ["w.setBackgroundColor([1, 2, 3])", "plugin:window|set_background_color", { color: [1, 2, 3] }],
    ["w.clearEffects()", "plugin:window|set_effects", { label: "main", value: null }],
    [
        "w.requestUserAttention(a.window.UserAttentionType.Critical)",
        "plugin:window|request_user_attention",
        { label: "main", value: { type: "Critical" } },
    ],
    [
        "w.requestUserAttention(a.window.UserAttentionType.Informational)",
        "plugin:window|request_user_attention",
        { label: "main", value: { type: "Informational" } },
    ],
    [
        "w.requestUserAttention(null)",
        "plugin:window|request_user_attention",
        { label: "main", value: null },
    ],
    [
        "w.setSizeConstraints({ minWidth: 100, maxHeight: 500 })",
        "plugin:window|set_size_constraints",
        { label: "main", value: { minWidth: { Logical: 100 }, maxHeight: { Logical: 500 } } },
    ],
    ["a.window.availableMonitors()", "plugin:window|available_monitors", undefined],
    ["a.window.monitorFromPoint(10, 20)", "plugin:window|monitor_from_point", { x: 10, y: 20 }],
    ["a.window.cursorPosition()", "plugin:window|cursor_position", undefined],
    [
        "new a.window.Window('other', { title: 'O', parent: w })",
        "plugin:window|create",
        { options: { title: "O", parent: "main", label: "other" } },
    ],
    [
        "w.listen('e', () => {})",
        "plugin:event|listen",
        { event: "e", target: { kind: "Window", label: "main" }, handler: "<callback>" },
    ],
    ["w.emit('e', 1)", "plugin:event|emit", { event: "e", payload: 1 }],
    // webview
    ["a.webview.getAllWebviews()", "plugin:webview|get_all_webviews", undefined],
    ["v.position()", "plugin:webview|webview_position", { label: "main" }],
    ["v.size()", "plugin:webview|webview_size", { label: "main" }],
    ["v.close()", "plugin:webview|close", { label: "main" }],
    ["v.setFocus()", "plugin:webview|set_webview_focus", { label: "main" }],
    ["v.setZoom(1.5)", "plugin:webview|set_webview_zoom", { label: "main", value: 1.5 }],
    [
        "v.setSize(new a.dpi.PhysicalSize(10, 20))",
        "plugin:webview|set_webview_size",
        { label: "main", value: { Physical: { width: 10, height: 20 } } },
    ],
    [
        "v.reparent(new a.window.Window('other', { skip: true }))",
        "plugin:webview|reparent",
        { label: "main", window: "other" },
    ],
    ["v.clearAllBrowsingData()", "plugin:webview|clear_all_browsing_data", undefined],
    [
        "v.setBackgroundColor('#fff')",
        "plugin:webview|set_webview_background_color",
        { color: "#fff" },
    ],
    [
        "new a.webview.Webview(w, 'side', { url: 'x.html' })",
        "plugin:webview|create_webview",
        { windowLabel: "main", label: "side", options: { url: "x.html" } },
    ],
    [
        "v.listen('e', () => {})",
        "plugin:event|listen",
        { event: "e", target: { kind: "Webview", label: "main" }, handler: "<callback>" },
    ],
    // webviewWindow
    [
        "new a.webviewWindow.WebviewWindow('ww', { url: 'x.html' })",
        "plugin:webview|create_webview_window",
        { options: { url: "x.html", label: "ww" } },
    ],
    [
        "vw.once('e', () => {})",
        "plugin:event|listen",
        { event: "e", target: { kind: "WebviewWindow", label: "main" }, handler: "<callback>" },
    ],
    ["vw.isFocused()", "plugin:window|is_focused", { label: "main" }],
    ["vw.setZoom(2)", "plugin:webview|set_webview_zoom", { label: "main", value: 2 }],
    // log and shell
    [
        "a.shell.open('https://x.test/', 'firefox')",
        "plugin:shell|open",
        {
            path: "https://x.test/",
            with: "firefox",
        },
    ],
    [
        "a.shell.Command.create('ls', ['-l']).execute()",
        "plugin:shell|execute",
        {
            program: "ls",
            args: ["-l"],
            options: {},
        },
    ],
    [
        "a.shell.Command.sidecar('bin/tool').spawn()",
        "plugin:shell|spawn",
        {
            program: "bin/tool",
            args: [],
            options: { sidecar: true },
            onEvent: "<channel>",
        },
    ],
    ["new a.shell.Child(42).write('hi')", "plugin:shell|stdin_write", { pid: 42, buffer: "hi" }],
    [
        "new a.shell.Child(42).write(new Uint8Array([1, 2]))",
        "plugin:shell|stdin_write",
        { pid: 42, buffer: [1, 2] },
    ],
    ["new a.shell.Child(42).kill()", "plugin:shell|kill", { cmd: "killChild", pid: 42 }],
];

// Answers that the members read, so that every row runs to its end.
const ANSWERS = {
    "plugin:menu|new": [1, "x"],
    "plugin:tray|new": [1, "t"],
    "plugin:menu|create_default": [2, "d"],
    "plugin:window|get_all_windows": ["main"],
    "plugin:webview|get_all_webviews": [{ windowLabel: "main", label: "main" }],
    "plugin:window|available_monitors": [],
    "plugin:window|inner_position": { x: 0, y: 0 },
    "plugin:window|cursor_position": { x: 0, y: 0 },
    "plugin:webview|webview_position": { x: 0, y: 0 },
    "plugin:webview|webview_size": { width: 0, height: 0 },
    "plugin:image|rgba": [],
};

const PREFIX =
    "var a = window.__BRIDGE__, w = a.window.getCurrentWindow(), " +
    "v = a.webview.getCurrentWebview(), vw = a.webviewWindow.getCurrentWebviewWindow();";

test("every member sends its one command with the payload the native side reads", async () => {
    const failures = [];
    for (const [code, cmd, payload] of ROWS) {
        const page = makePage({ answers: ANSWERS });
        try {
            await page.run(`${PREFIX} (${code})`);
        } catch (error) {
            failures.push(`${code}\n  threw ${error}`);
            continue;
        }
        const sent = page.calls.map((c) => ({ cmd: c.cmd, payload: normalise(c.wire) }));
        try {
            assert.deepEqual(sent, [{ cmd, payload }]);
        } catch {
            failures.push(`${code}\n  sent ${JSON.stringify(sent)}`);
        }
    }
    assert.deepEqual(failures, []);
});

test("the web view window's background colour is set on the window, then on the web view", async () => {
    const page = makePage();
    await page.run(
        `window.__BRIDGE__.webviewWindow.getCurrentWebviewWindow().setBackgroundColor('#000')`,
    );
    assert.deepEqual(
        page.calls.map((c) => [c.cmd, c.wire]),
        [
            ["plugin:window|set_background_color", { color: "#000" }],
            ["plugin:webview|set_webview_background_color", { color: "#000" }],
        ],
    );
});

test("sep and delimiter answer at once without a command", () => {
    const page = makePage();
    assert.equal(page.run("__BRIDGE__.path.sep()"), "\\");
    assert.equal(page.run("__BRIDGE__.path.delimiter()"), ";");
    assert.equal(page.calls.length, 0);
});

test("menu items nested as deep as a page likes are converted without running out of stack", () => {
    const page = makePage({ answers: { "plugin:menu|new": [1, "m"] } });
    const depth = 100_000;
    page.run(`{
        let options = { text: "leaf", action() {} };
        for (let i = 0; i < ${depth}; i += 1) {
            options = { text: "level", items: [options, , new __BRIDGE__.menu.MenuItem(4, "i")] };
        }
        __BRIDGE__.menu.Submenu.new(options);
    }`);
    let level = page.lastCall().payload.options;
    let levels = 0;
    while (level.text === "level") {
        assert.equal(level.items.length, 3);
        assert.ok(!(1 in level.items), "a hole in the items stays a hole");
        assert.deepEqual(Array.from(level.items[2]), [4, "MenuItem"]);
        level = level.items[0];
        levels += 1;
    }
    assert.equal(levels, depth);
    assert.equal(level.text, "leaf");
    assert.equal(typeof level.handler.id, "number");
});

test("menu items that contain themselves are refused with a TypeError", () => {
    const page = makePage({ answers: { "plugin:menu|new": [1, "m"] } });
    assert.throws(
        () =>
            page.run(`{
                const options = { text: "loop", items: [] };
                options.items.push({ text: "inner", items: [options] });
                __BRIDGE__.menu.Menu.new(options);
            }`),
        (error) => error.name === "TypeError" && /contain themselves/.test(error.message)
    );
    // The same option object twice side by side is no loop.
    const shared = `{ text: "shared" }`;
    page.run(`{ const s = ${shared}; __BRIDGE__.menu.Menu.new({ items: [s, s] }); }`);
    assert.equal(page.lastCall().payload.options.items.length, 2);
});
