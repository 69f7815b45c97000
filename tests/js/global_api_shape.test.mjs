// The shape of the global API object: namespaces, enumerations, dpi values, answers turned
// into page values, the members of web view windows and the mocks.
import assert from "node:assert/strict";
import { test } from "node:test";
import { makePage } from "./global_api_harness.mjs";

const NAMESPACES = {
    app: "defaultWindowIcon getName getBridgeVersion getVersion hide setTheme show",
    core:
        "Channel PluginListener Resource SERIALIZE_TO_IPC_FN addPluginListener checkPermissions " +
        "convertFileSrc invoke isBridge requestPermissions transformCallback",
    dpi: "LogicalPosition LogicalSize PhysicalPosition PhysicalSize Position Size",
    event: "BridgeEvent emit emitTo listen once",
    image: "Image transformImage",
    menu: "CheckMenuItem IconMenuItem Menu MenuItem NativeIcon PredefinedMenuItem Submenu",
    mocks: "clearMocks mockConvertFileSrc mockIPC mockWindows",
    path:
        "BaseDirectory appCacheDir appConfigDir appDataDir appLocalDataDir appLogDir audioDir " +
        "basename cacheDir configDir dataDir delimiter desktopDir dirname documentDir " +
        "downloadDir executableDir extname fontDir homeDir isAbsolute join localDataDir " +
        "normalize pictureDir publicDir resolve resolveResource resourceDir runtimeDir sep " +
        "tempDir templateDir videoDir",
    tray: "TrayIcon",
    webview: "Webview getAllWebviews getCurrentWebview",
    webviewWindow: "WebviewWindow getAllWebviewWindows getCurrentWebviewWindow",
    window:
        "CloseRequestedEvent Effect EffectState LogicalPosition LogicalSize PhysicalPosition " +
        "PhysicalSize ProgressBarStatus UserAttentionType Window availableMonitors " +
        "currentMonitor cursorPosition getAllWindows getCurrentWindow monitorFromPoint " +
        "primaryMonitor",
    log: "attachConsole attachLogger debug error info trace warn",
    shell: "Child Command EventEmitter open",
};

const ENUM_GETTERS = [
    ["event", "BridgeEvent"],
    ["path", "BaseDirectory"],
    ["window", "Effect"],
    ["window", "EffectState"],
    ["window", "ProgressBarStatus"],
    ["window", "UserAttentionType"],
    ["menu", "NativeIcon"],
];

test("every namespace is frozen, has no prototype and holds exactly its members", () => {
    const page = makePage();
    const api = page.api;
    assert.deepEqual(Object.getOwnPropertyNames(api).sort(), Object.keys(NAMESPACES).sort());
    for (const [name, members] of Object.entries(NAMESPACES)) {
        const ns = api[name];
        assert.equal(Object.getPrototypeOf(ns), null, name);
        assert.ok(Object.isFrozen(ns), name);
        assert.deepEqual(Object.keys(ns).sort(), members.split(" ").sort(), name);
    }
    for (const [ns, name] of ENUM_GETTERS) {
        const descriptor = Object.getOwnPropertyDescriptor(api[ns], name);
        assert.equal(typeof descriptor.get, "function", `${ns}.${name}`);
    }
    // The twelve of the initialization script are plain; log and shell are read-only.
    assert.equal(Object.getOwnPropertyDescriptor(api, "app").writable, true);
    for (const name of ["log", "shell"]) {
        const descriptor = Object.getOwnPropertyDescriptor(api, name);
        assert.deepEqual(
            [descriptor.writable, descriptor.enumerable, descriptor.configurable],
            [false, false, false],
        );
    }
    assert.equal(page.run("__BRIDGE_PLUGIN_LOG__"), api.log);
    assert.equal(page.run("__BRIDGE_PLUGIN_SHELL__"), api.shell);
    assert.equal(api.core.SERIALIZE_TO_IPC_FN, "__BRIDGE_TO_IPC_KEY__");
    assert.equal(api.core.isBridge(), true);
    assert.equal(page.calls.length, 0);
});

test("the enumerations hold their values and the number enumerations map back", () => {
    const api = makePage().api;
    const plain = (value) => JSON.parse(JSON.stringify(value));
    assert.deepEqual(plain(api.event.BridgeEvent), {
        WINDOW_RESIZED: "bridge://resize",
        WINDOW_MOVED: "bridge://move",
        WINDOW_CLOSE_REQUESTED: "bridge://close-requested",
        WINDOW_DESTROYED: "bridge://destroyed",
        WINDOW_FOCUS: "bridge://focus",
        WINDOW_BLUR: "bridge://blur",
        WINDOW_SCALE_FACTOR_CHANGED: "bridge://scale-change",
        WINDOW_THEME_CHANGED: "bridge://theme-changed",
        WINDOW_CREATED: "bridge://window-created",
        WEBVIEW_CREATED: "bridge://webview-created",
        DRAG_ENTER: "bridge://drag-enter",
        DRAG_OVER: "bridge://drag-over",
        DRAG_DROP: "bridge://drag-drop",
        DRAG_LEAVE: "bridge://drag-leave",
    });

    const directories =
        "Audio Cache Config Data LocalData Document Download Picture Public Video Resource Temp " +
        "AppConfig AppData AppLocalData AppCache AppLog Desktop Executable Font Home Runtime " +
        "Template";
    const BaseDirectory = api.path.BaseDirectory;
    directories.split(" ").forEach((name, index) => {
        assert.equal(BaseDirectory[name], index + 1, name);
        assert.equal(BaseDirectory[index + 1], name, String(index + 1));
    });
    assert.equal(Object.keys(BaseDirectory).length, 46);

    assert.deepEqual(plain(api.window.UserAttentionType), {
        1: "Critical",
        2: "Informational",
        Critical: 1,
        Informational: 2,
    });
    assert.deepEqual(plain(api.window.ProgressBarStatus), {
        None: "none",
        Normal: "normal",
        Indeterminate: "indeterminate",
        Paused: "paused",
        Error: "error",
    });
    assert.deepEqual(plain(api.window.EffectState), {
        FollowsWindowActiveState: "followsWindowActiveState",
        Active: "active",
        Inactive: "inactive",
    });
    const Effect = api.window.Effect;
    assert.equal(Object.keys(Effect).length, 25);
    for (const [name, value] of [
        ["AppearanceBased", "appearanceBased"],
        ["FullScreenUI", "fullScreenUI"],
        ["HudWindow", "hudWindow"],
        ["Mica", "mica"],
        ["TabbedLight", "tabbedLight"],
    ]) {
        assert.equal(Effect[name], value);
    }
    const NativeIcon = api.menu.NativeIcon;
    assert.equal(Object.keys(NativeIcon).length, 56);
    for (const [name, value] of Object.entries(NativeIcon)) {
        assert.equal(value, name);
    }
    assert.ok(
        ["IChatTheater", "UserGuest", "StopProgressFreestanding"].every((n) => n in NativeIcon),
    );
});

test("dpi values convert between logical and physical pixels and serialise as the wire wants", () => {
    const page = makePage();
    const json = (code) => JSON.parse(page.run(`JSON.stringify(${code})`));
    const rows = [
        // [expression, its JSON]
        ["new D.LogicalSize(400, 300)", { width: 400, height: 300 }],
        ["new D.LogicalSize({ width: 4, height: 3 })", { width: 4, height: 3 }],
        ["new D.PhysicalSize({ Physical: { width: 8, height: 6 } })", { width: 8, height: 6 }],
        ["new D.LogicalPosition({ Logical: { x: 1, y: 2 } })", { x: 1, y: 2 }],
        ["new D.PhysicalPosition(-5, 7)", { x: -5, y: 7 }],
        ["new D.LogicalSize(400, 300).toPhysical(1.5)", { width: 600, height: 450 }],
        ["new D.PhysicalSize(600, 450).toLogical(1.5)", { width: 400, height: 300 }],
        ["new D.LogicalPosition(10, 20).toPhysical(2)", { x: 20, y: 40 }],
        ["new D.PhysicalPosition(20, 40).toLogical(2)", { x: 10, y: 20 }],
        ["new D.Size(new D.LogicalSize(4, 3))", { Logical: { width: 4, height: 3 } }],
        ["new D.Size(new D.PhysicalSize(8, 6))", { Physical: { width: 8, height: 6 } }],
        ["new D.Position(new D.PhysicalPosition(1, 2))", { Physical: { x: 1, y: 2 } }],
        ["new D.Position({ x: 1, y: 2 })", { Logical: { x: 1, y: 2 } }],
        ["new D.Size(new D.LogicalSize(4, 3)).toPhysical(2)", { width: 8, height: 6 }],
        ["new D.Position(new D.PhysicalPosition(8, 6)).toLogical(2)", { x: 4, y: 3 }],
    ];
    page.run("var D = __BRIDGE__.dpi;");
    for (const [code, expected] of rows) {
        assert.deepEqual(json(code), expected, code);
    }
    // The serialise member gives the same form as toJSON, and the type names the unit.
    assert.deepEqual(
        JSON.parse(
            page.run(
                "JSON.stringify(new D.Size(new D.PhysicalSize(1, 2)).__BRIDGE_TO_IPC_KEY__())",
            ),
        ),
        { Physical: { width: 1, height: 2 } },
    );
    assert.deepEqual(
        page.run(
            "[new D.LogicalSize(1, 1).type, new D.PhysicalPosition(1, 1).type, " +
                "new D.LogicalSize(1, 1).toPhysical(2).type].join()",
        ),
        "Logical,Physical,Physical",
    );
});

test("answers become page values: physical records, monitors, images and menu objects", async () => {
    const monitor = {
        name: "DP-1",
        size: { width: 1920, height: 1080 },
        position: { x: -1920, y: 0 },
        scaleFactor: 1.5,
    };
    const page = makePage({
        answers: {
            "plugin:window|inner_size": { width: 800, height: 600 },
            "plugin:window|outer_position": { x: 3, y: 4 },
            "plugin:window|primary_monitor": monitor,
            "plugin:window|current_monitor": null,
            "plugin:window|available_monitors": [monitor],
            "plugin:app|default_window_icon": 77,
            "plugin:image|rgba": [1, 2, 3, 4],
            "plugin:menu|items": [
                [10, "a", "MenuItem"],
                [11, "b", "Check"],
                [12, "c", "Submenu"],
            ],
            "plugin:menu|get": null,
            "plugin:menu|set_as_window_menu": [13, "old"],
            "plugin:window|get_all_windows": ["main", "other"],
            "plugin:webview|get_all_webviews": [{ windowLabel: "main", label: "main" }],
            "plugin:tray|get_by_id": null,
        },
    });
    page.run("var a = __BRIDGE__, w = a.window.getCurrentWindow();");
    const check = async (code, test) => {
        const value = await page.run(code);
        page.window.__value = value;
        assert.ok(page.run(test), `${code}: ${test}`);
    };
    await check("w.innerSize()", "__value instanceof a.dpi.PhysicalSize && __value.width === 800");
    await check(
        "w.outerPosition()",
        "__value instanceof a.dpi.PhysicalPosition && __value.y === 4",
    );
    await check(
        "a.window.primaryMonitor()",
        "__value.position instanceof a.dpi.PhysicalPosition && __value.position.x === -1920 && " +
            "__value.size instanceof a.dpi.PhysicalSize && __value.scaleFactor === 1.5 && " +
            "__value.name === 'DP-1'",
    );
    await check("a.window.currentMonitor()", "__value === null");
    await check("a.window.availableMonitors()", "__value[0].size.height === 1080");
    await check(
        "a.app.defaultWindowIcon()",
        "__value instanceof a.image.Image && __value.rid === 77",
    );
    await check(
        "new a.image.Image(1).rgba()",
        "__value instanceof Uint8Array && __value.join() === '1,2,3,4'",
    );
    await check(
        "new a.menu.Menu(1, 'm').items()",
        "__value[0] instanceof a.menu.MenuItem && __value[1] instanceof a.menu.CheckMenuItem && " +
            "__value[2] instanceof a.menu.Submenu && __value[2].rid === 12 && __value[2].id === 'c'",
    );
    await check("new a.menu.Menu(1, 'm').get('zz')", "__value === null");
    await check(
        "new a.menu.Menu(1, 'm').setAsWindowMenu()",
        "__value instanceof a.menu.Menu && __value.rid === 13 && __value.kind === 'Menu'",
    );
    await check("a.window.Window.getByLabel('other')", "__value.label === 'other'");
    await check("a.window.Window.getByLabel('none')", "__value === null");
    await check(
        "a.webview.getAllWebviews()",
        "__value[0] instanceof a.webview.Webview && __value[0].window.label === 'main'",
    );
    await check("a.tray.TrayIcon.getById('t')", "__value === null");
});

test("a web view window takes Window's members before Webview's", async () => {
    const page = makePage();
    page.run("var vw = __BRIDGE__.webviewWindow.getCurrentWebviewWindow();");
    // [call, command]: shared names go to the window group; Webview-only names still work.
    const rows = [
        ["vw.show()", "plugin:window|show"],
        ["vw.hide()", "plugin:window|hide"],
        ["vw.close()", "plugin:window|close"],
        ["vw.setFocus()", "plugin:window|set_focus"],
        ["vw.setSize(new __BRIDGE__.dpi.LogicalSize(1, 1))", "plugin:window|set_size"],
        ["vw.setPosition(new __BRIDGE__.dpi.LogicalPosition(1, 1))", "plugin:window|set_position"],
        ["vw.size()", "plugin:webview|webview_size"],
        ["vw.position()", "plugin:webview|webview_position"],
        ["vw.setZoom(1)", "plugin:webview|set_webview_zoom"],
        ["vw.reparent('main')", "plugin:webview|reparent"],
        ["vw.innerSize()", "plugin:window|inner_size"],
    ];
    for (const [code, cmd] of rows) {
        await page.run(code).catch(() => {});
        assert.equal(page.lastCall().cmd, cmd, code);
    }
    const prototype = page.run("Object.getPrototypeOf(vw)");
    const WindowPrototype = page.run("__BRIDGE__.window.Window.prototype");
    assert.equal(prototype.show, WindowPrototype.show);
    assert.equal(prototype.onCloseRequested, WindowPrototype.onCloseRequested);
});

test("every mock throws a TypeError because the members it replaces are read-only", () => {
    const page = makePage();
    for (const call of [
        "mockIPC(() => 1)",
        "mockWindows('main')",
        "mockConvertFileSrc('windows')",
        "clearMocks()",
    ]) {
        assert.throws(
            () => page.run(`__BRIDGE__.mocks.${call}`),
            (error) => error.constructor === page.run("TypeError"),
            call,
        );
    }
    // Nothing was replaced or removed.
    page.run("__BRIDGE__.path.join('a')");
    assert.equal(page.calls.length, 1);
    assert.equal(page.run("__BRIDGE_INTERNALS__.metadata.currentWindow.label"), "main");
});
