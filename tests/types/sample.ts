// A page script of the kind the service's developers write against the client's global API.
// It is only type-checked, never run. The @ts-expect-error lines are misuses the declarations
// must refuse.

async function showWindowFacts(): Promise<string> {
    if (!window.isBridge) {
        return "not inside the client";
    }
    const api = window.__BRIDGE__;
    const current = api.window.getCurrentWindow();
    const size = await current.innerSize();
    const logical = size.toLogical(await current.scaleFactor());
    const monitor = await api.window.primaryMonitor();
    const title: string = await current.title();
    const name = await api.app.getName();
    return `${name} ${title} ${logical.width}x${logical.height} on ${monitor?.name ?? "?"}`;
}

async function listenToTheWindow(): Promise<void> {
    const current = __BRIDGE__.window.getCurrentWindow();
    const stopResize = await current.onResized(({ payload }) => {
        const width: number = payload.width;
        console.log(width, payload.type);
    });
    const stopDrops = await current.onDragDropEvent((event) => {
        if (event.payload.type === "drop") {
            console.log(event.payload.paths.join(", "), event.payload.position.x);
        }
    });
    await current.onCloseRequested(async (request) => {
        if (!confirm("Close?")) {
            request.preventDefault();
        }
    });
    await current.onFocusChanged(({ payload: focused }) => console.log(focused ? "in" : "out"));
    await current.onThemeChanged(({ payload }) => console.log(payload === "dark"));
    await current.listen("bridge://created", () => undefined);
    const stop = await __BRIDGE__.event.listen<{ count: number }>(
        "chat:unread",
        (e) => console.log(e.payload.count, e.id),
        { target: "main" },
    );
    await __BRIDGE__.event.emitTo({ kind: "Window", label: "main" }, "chat:read", { all: true });
    await __BRIDGE__.event.emit(__BRIDGE__.event.BridgeEvent.WINDOW_FOCUS);
    await Promise.all([stop(), stopResize(), stopDrops()]);
}

async function buildMenu(): Promise<void> {
    const { Menu, MenuItem, Submenu, CheckMenuItem, NativeIcon } = __BRIDGE__.menu;
    const open = await MenuItem.new({
        text: "Open",
        accelerator: "CmdOrCtrl+O",
        action: (id) => console.log(id),
    });
    const follow = await CheckMenuItem.new({ text: "Follow", checked: true });
    const file = await Submenu.new({
        text: "File",
        items: [open, follow, { item: "Separator" }, { item: { About: { name: "ZVK" } } }],
    });
    const menu = await Menu.new({ items: [file] });
    await menu.setAsWindowMenu(__BRIDGE__.window.getCurrentWindow());
    await menu.popup(new __BRIDGE__.dpi.LogicalPosition(10, 20));
    const items = await menu.items();
    for (const item of items) {
        console.log(item.kind, item.id, item.rid);
    }
    await follow.setChecked(!(await follow.isChecked()));
    console.log(NativeIcon.Folder);
    const icon = await __BRIDGE__.image.Image.new(new Uint8Array(4), 1, 1);
    console.log(await icon.size(), __BRIDGE__.image.transformImage(icon));
    await icon.close();
}

async function pathsAndDpi(): Promise<void> {
    const { path, dpi } = __BRIDGE__;
    const logs = await path.join(await path.appLogDir(), "today.log");
    console.log(logs, path.sep(), path.BaseDirectory.AppLog, path.BaseDirectory[17]);
    const wanted = new dpi.Size(new dpi.LogicalSize({ width: 800, height: 600 }));
    const current = __BRIDGE__.window.getCurrentWindow();
    await current.setSize(wanted);
    await current.setMinSize(null);
    await current.setSizeConstraints({ minWidth: 400 });
    await current.setEffects({ effects: [__BRIDGE__.window.Effect.Mica] });
    await current.requestUserAttention(__BRIDGE__.window.UserAttentionType.Critical);
    await current.setProgressBar({ status: __BRIDGE__.window.ProgressBarStatus.Normal });
    const physical: InstanceType<typeof dpi.PhysicalPosition> = new dpi.PhysicalPosition(1, 2);
    console.log(physical.toLogical(2).x);
}

async function webviews(): Promise<void> {
    const both = __BRIDGE__.webviewWindow.getCurrentWebviewWindow();
    await both.setZoom(1.25);
    const isFocused: boolean = await both.isFocused();
    const position = await both.position();
    console.log(isFocused, position.x);
    const views = await __BRIDGE__.webview.getAllWebviews();
    console.log(views.map((view) => view.window.label));
}

async function logAndShell(): Promise<void> {
    await __BRIDGE__.log.info("started", { keyValues: { page: "app" } });
    const detach = await __BRIDGE_PLUGIN_LOG__.attachLogger(({ level, message }) => {
        if (level >= 4) console.warn(message);
    });
    await detach();
    await __BRIDGE__.shell.open("https://example.test/");
    const command = __BRIDGE__.shell.Command.create("tool", ["--version"]);
    command.stdout.on("data", (line: string) => console.log(line));
    command.on("close", ({ code }: { code: number | null }) => console.log(code));
    const child = await command.spawn();
    await child.write("input");
    console.log(__BRIDGE_PLUGIN_SHELL__ === __BRIDGE__.shell);
}

async function coreMembers(): Promise<void> {
    const { core } = __BRIDGE__;
    const version = await core.invoke<string>("plugin:app|version");
    const channel = new core.Channel<number>((n) => console.log(n + 1));
    console.log(version, channel.id, core.convertFileSrc("C:\\a.png"), core.isBridge());
    const listener = await core.addPluginListener<string>("geo", "moved", (p) => console.log(p));
    await listener.unregister();
}

function misuse(): void {
    const current = __BRIDGE__.window.getCurrentWindow();
    // @ts-expect-error a window has no zoom; that is a web view member
    void current.setZoom(2);
    // @ts-expect-error a size needs two numbers
    void new __BRIDGE__.dpi.LogicalSize(800);
    // @ts-expect-error the log namespace is read-only
    __BRIDGE__.log = __BRIDGE_PLUGIN_LOG__;
    // @ts-expect-error only the fourteen built-in names are members of BridgeEvent
    void __BRIDGE__.event.BridgeEvent.WINDOW_MAXIMIZED;
    // @ts-expect-error a predefined item names one of the known actions
    void __BRIDGE__.menu.PredefinedMenuItem.new({ item: "Print" });
    // @ts-expect-error sep answers at once
    void __BRIDGE__.path.sep().then(() => undefined);
}

void showWindowFacts;
void listenToTheWindow;
void buildMenu;
void pathsAndDpi;
void webviews;
void logAndShell;
void coreMembers;
void misuse;
