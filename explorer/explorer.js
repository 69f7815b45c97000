// The bridge explorer: every namespace of the desktop client's global API object __BRIDGE__,
// live. It uses only the public API that any page of the service may use (window.isBridge and
// __BRIDGE__, as declared in bridge.d.ts), never the bridge's internals.
//
// Each call shows its answer, or the refusal exactly as the promise was rejected with it: a
// command that the client does not grant, or whose native side is not built, shows the text
// the page would get. Nothing here knows which commands exist, so nothing changes when one
// arrives.
//
// When the first section has been drawn and its read-only calls have answered, the page
// dispatches "explorer-ready" on window with a summary of the sections it built.
(function () {
    "use strict";

    const bridge = window.isBridge === true && typeof window.__BRIDGE__ === "object" ? window.__BRIDGE__ : null;
    const MAX_LOG = 200;

    // ------------------------------------------------------------------ helpers

    function element(tag, attributes = {}, ...children) {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes)) {
            if (name === "text") node.textContent = value;
            else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
            else node.setAttribute(name, value);
        }
        for (const child of children) node.append(child);
        return node;
    }

    // A readable form of an answer: resources show their ids, sizes and positions their
    // records, functions their name.
    function describe(value) {
        if (value === undefined) return "(no value)";
        if (typeof value === "function") return `[function ${value.name || "anonymous"}]`;
        return JSON.stringify(value, (key, member) => {
            if (typeof member === "function") return `[function ${member.name || "anonymous"}]`;
            if (member && typeof member === "object" && typeof member.rid === "number" && !Array.isArray(member)) {
                const shown = { class: member.constructor ? member.constructor.name : "Object", rid: member.rid };
                if ("id" in member) shown.id = member.id;
                if ("kind" in member) shown.kind = member.kind;
                return shown;
            }
            if (member instanceof Uint8Array) return `Uint8Array(${member.length})`;
            return member;
        }, 1);
    }

    // A refusal as the page received it: the rejection value (usually a text), or the message of
    // an error thrown on the page side.
    function describeRefusal(reason) {
        if (reason instanceof Error) return `${reason.name}: ${reason.message}`;
        if (typeof reason === "string") return reason;
        return describe(reason);
    }

    function noBridge() {
        return Promise.reject("not running in the desktop client: window.__BRIDGE__ is missing");
    }

    // Runs fn with the bridge, turning a synchronous throw into a refusal.
    function attempt(fn) {
        if (!bridge) return noBridge();
        try {
            return Promise.resolve(fn(bridge));
        } catch (error) {
            return Promise.reject(error);
        }
    }

    function show(outcome, promise) {
        outcome.className = "outcome pending";
        outcome.textContent = "…";
        return promise.then(
            (value) => {
                outcome.className = "outcome answer";
                outcome.textContent = describe(value);
            },
            (reason) => {
                outcome.className = "outcome refusal";
                outcome.textContent = describeRefusal(reason);
            },
        );
    }

    function parseArgs(text) {
        const trimmed = text.trim();
        if (trimmed === "") return [];
        const parsed = JSON.parse(trimmed);
        if (!Array.isArray(parsed)) throw new TypeError("the arguments are a JSON array");
        return parsed;
    }

    function time() {
        return new Date().toLocaleTimeString([], { hour12: false });
    }

    function addLog(list, text, refused = false) {
        const item = element("li", refused ? { class: "refusal" } : {},
            element("span", { class: "when", text: time() }), text);
        list.prepend(item);
        while (list.children.length > MAX_LOG) list.lastChild.remove();
    }

    // ------------------------------------------------------------------ calls

    // A row: the call, its editable arguments (a JSON array), Run, and the outcome. `auto` calls
    // only ask and change nothing; they run once when the section is first shown.
    function callRow({ name, args = [], run, auto = false }) {
        const input = element("input", { "aria-label": `arguments of ${name}`, spellcheck: "false" });
        input.value = JSON.stringify(args);
        const outcome = element("pre", { class: "outcome", role: "status" });
        const go = () => {
            let parsed;
            try {
                parsed = parseArgs(input.value);
            } catch (error) {
                return show(outcome, Promise.reject(error));
            }
            return show(outcome, attempt((b) => run(b, ...parsed)));
        };
        const button = element("button", { class: "run", type: "button", text: "Run", onclick: go });
        const row = element("div", { class: "call", "data-call": name },
            element("span", { class: "name", text: name }), input, button, outcome);
        row.run = go;
        row.auto = auto;
        return row;
    }

    const win = (b) => b.window.getCurrentWindow();
    const view = (b) => b.webview.getCurrentWebview();

    // Every namespace with calls worth trying. The namespace's other members are listed under
    // its heading, so the whole shape stays visible.
    const NAMESPACES = [
        { key: "app", title: "app", about: "The client's name and version, its theme and visibility.", calls: [
            { name: "getName()", run: (b) => b.app.getName(), auto: true },
            { name: "getVersion()", run: (b) => b.app.getVersion(), auto: true },
            { name: "getBridgeVersion()", run: (b) => b.app.getBridgeVersion(), auto: true },
            { name: "defaultWindowIcon()", run: (b) => b.app.defaultWindowIcon(), auto: true },
            { name: "setTheme(theme)", args: ["dark"], run: (b, theme) => b.app.setTheme(theme) },
        ] },
        { key: "window", title: "window", about: "The current window and the monitors.", calls: [
            { name: "title()", run: (b) => win(b).title(), auto: true },
            { name: "innerSize()", run: (b) => win(b).innerSize(), auto: true },
            { name: "outerPosition()", run: (b) => win(b).outerPosition(), auto: true },
            { name: "scaleFactor()", run: (b) => win(b).scaleFactor(), auto: true },
            { name: "isFocused()", run: (b) => win(b).isFocused(), auto: true },
            { name: "isMaximized()", run: (b) => win(b).isMaximized(), auto: true },
            { name: "theme()", run: (b) => win(b).theme(), auto: true },
            { name: "primaryMonitor()", run: (b) => b.window.primaryMonitor(), auto: true },
            { name: "availableMonitors()", run: (b) => b.window.availableMonitors() },
            { name: "cursorPosition()", run: (b) => b.window.cursorPosition() },
            { name: "getAllWindows()", run: (b) => b.window.getAllWindows() },
            { name: "setTitle(title)", args: ["Explorer"], run: (b, title) => win(b).setTitle(title) },
            { name: "maximize()", run: (b) => win(b).maximize() },
        ] },
        { key: "webview", title: "webview", about: "The web view that shows this page.", calls: [
            { name: "getCurrentWebview().label", run: (b) => view(b).label, auto: true },
            { name: "size()", run: (b) => view(b).size(), auto: true },
            { name: "position()", run: (b) => view(b).position(), auto: true },
            { name: "getAllWebviews()", run: (b) => b.webview.getAllWebviews() },
            { name: "setZoom(scale)", args: [1.25], run: (b, scale) => view(b).setZoom(scale) },
        ] },
        { key: "webviewWindow", title: "webviewWindow", about: "Window and web view in one object.", calls: [
            { name: "getCurrentWebviewWindow().label", run: (b) => b.webviewWindow.getCurrentWebviewWindow().label, auto: true },
            { name: "getAllWebviewWindows()", run: (b) => b.webviewWindow.getAllWebviewWindows() },
        ] },
        { key: "path", title: "path", about: "Path helpers and the user's folders.", calls: [
            { name: "join(...paths)", args: ["reports", "2026", "q4.pdf"], run: (b, ...paths) => b.path.join(...paths), auto: true },
            { name: "normalize(path)", args: ["/tmp/a/../b/./c"], run: (b, path) => b.path.normalize(path), auto: true },
            { name: "basename(path, ext)", args: ["/tmp/report.pdf", ".pdf"], run: (b, path, ext) => b.path.basename(path, ext) },
            { name: "extname(path)", args: ["/tmp/report.pdf"], run: (b, path) => b.path.extname(path) },
            { name: "dirname(path)", args: ["/tmp/report.pdf"], run: (b, path) => b.path.dirname(path) },
            { name: "isAbsolute(path)", args: ["relative/path"], run: (b, path) => b.path.isAbsolute(path) },
            { name: "resolve(...paths)", args: ["/tmp", "x", "..", "y"], run: (b, ...paths) => b.path.resolve(...paths) },
            { name: "homeDir()", run: (b) => b.path.homeDir() },
            { name: "appDataDir()", run: (b) => b.path.appDataDir() },
            { name: "downloadDir()", run: (b) => b.path.downloadDir() },
            { name: "tempDir()", run: (b) => b.path.tempDir() },
            { name: "sep()", run: (b) => b.path.sep(), auto: true },
            { name: "delimiter()", run: (b) => b.path.delimiter() },
        ] },
        { key: "event", title: "event", about: "Emitting events; what arrives is in the event log.", calls: [
            { name: "emit(event, payload)", args: ["explorer-ping", { from: "explorer" }], run: (b, name, payload) => b.event.emit(name, payload) },
            { name: "emitTo(target, event, payload)", args: ["main", "explorer-ping", 1], run: (b, target, name, payload) => b.event.emitTo(target, name, payload) },
            { name: "BridgeEvent", run: (b) => b.event.BridgeEvent },
        ] },
        { key: "image", title: "image", about: "Images held by the client.", calls: [
            { name: "Image.new(rgba, w, h).size()", args: [[43, 99, 205, 255, 20, 60, 150, 255], 2, 1], run: (b, rgba, w, h) => b.image.Image.new(rgba, w, h).then((image) => image.size()) },
            { name: "Image.fromPath(path)", args: ["/usr/share/icons/hicolor/48x48/apps/no.kestrelwerk.veltrum.png"], run: (b, path) => b.image.Image.fromPath(path) },
        ] },
        { key: "menu", title: "menu", about: "Native menus; build a menu bar in the menu builder.", calls: [
            { name: "Menu.default()", run: (b) => b.menu.Menu.default() },
            { name: "MenuItem.new(options)", args: [{ text: "An item" }], run: (b, options) => b.menu.MenuItem.new(options) },
        ] },
        { key: "tray", title: "tray", about: "Tray icons (this client has none).", calls: [
            { name: "TrayIcon.getById(id)", args: ["main"], run: (b, id) => b.tray.TrayIcon.getById(id) },
        ] },
        { key: "core", title: "core", about: "Any command by name, and the page-side helpers.", calls: [
            { name: "invoke(cmd, args)", args: ["plugin:app|version", {}], run: (b, cmd, args) => b.core.invoke(cmd, args) },
            { name: "isBridge()", run: (b) => b.core.isBridge(), auto: true },
            { name: "convertFileSrc(path)", args: ["/tmp/picture.png"], run: (b, path) => b.core.convertFileSrc(path) },
            { name: "checkPermissions(plugin)", args: ["window"], run: (b, plugin) => b.core.checkPermissions(plugin) },
        ] },
        { key: "dpi", title: "dpi", about: "Logical and physical sizes (page side only).", calls: [
            { name: "LogicalSize(w, h).toPhysical(scale)", args: [800, 600, 1.5], run: (b, w, h, scale) => new b.dpi.LogicalSize(w, h).toPhysical(scale), auto: true },
            { name: "PhysicalPosition(x, y).toLogical(scale)", args: [300, 150, 2], run: (b, x, y, scale) => new b.dpi.PhysicalPosition(x, y).toLogical(scale) },
        ] },
        { key: "log", title: "log", about: "Log records for the client's log.", calls: [
            { name: "info(message)", args: ["hello from the explorer"], run: (b, message) => b.log.info(message) },
        ] },
        { key: "shell", title: "shell", about: "Opening links; programs (not granted). See also shell open.", calls: [
            { name: "open(url)", args: ["https://veltrum.kestrelwerk.no/"], run: (b, url) => b.shell.open(url) },
            { name: "Command.create(program).execute()", args: ["ls"], run: (b, program) => b.shell.Command.create(program).execute() },
        ] },
        { key: "mocks", title: "mocks", about: "Test helpers; inside the client they refuse.", calls: [
            { name: "mockIPC(handler)", run: (b) => b.mocks.mockIPC(() => null) },
        ] },
    ];

    // ------------------------------------------------------------------ sections

    const nav = document.getElementById("nav");
    const main = document.getElementById("main");
    const sections = [];

    function addSection(key, title, about, group) {
        const section = element("section", { "data-section": key, "aria-label": title, hidden: "" },
            element("h2", { text: title }), element("p", { text: about }));
        const button = element("button", { type: "button", text: title, "data-target": key,
            onclick: () => select(key) });
        if (group) nav.append(element("div", { class: "group", text: group }));
        nav.append(button);
        main.append(section);
        const entry = { key, section, button, shown: false, onShow: null };
        sections.push(entry);
        return entry;
    }

    // Shows one section; the first time, its read-only calls run. Once they have answered, the
    // page dispatches "explorer-section-shown" on window with the section's key.
    function select(key) {
        let done = Promise.resolve();
        for (const entry of sections) {
            const active = entry.key === key;
            entry.section.hidden = !active;
            entry.button.setAttribute("aria-current", String(active));
            if (active && !entry.shown) {
                entry.shown = true;
                done = entry.onShow ? entry.onShow() : done;
            }
        }
        return done.then(() => {
            window.dispatchEvent(new CustomEvent("explorer-section-shown", { detail: { key } }));
        });
    }

    function membersOf(namespace) {
        const value = bridge ? bridge[namespace] : null;
        if (!value || typeof value !== "object") return [];
        return Object.keys(value).sort();
    }

    NAMESPACES.forEach((namespace, index) => {
        const entry = addSection(namespace.key, namespace.title, namespace.about, index === 0 ? "Namespaces" : null);
        const members = membersOf(namespace.key);
        entry.section.append(element("p", { class: "members" },
            members.length ? "members: " : "members: (not available)",
            ...members.map((name) => element("code", { text: name }))));
        const rows = namespace.calls.map((call) => callRow(call));
        entry.section.append(...rows);
        entry.onShow = () => Promise.all(rows.filter((row) => row.auto).map((row) => row.run()));
    });

    // ------------------------------------------------------------------ event log

    const BUILT_IN_EVENTS = bridge && bridge.event && bridge.event.BridgeEvent
        ? Object.values(bridge.event.BridgeEvent)
        : [];
    {
        const entry = addSection("events", "event log", "Built-in events as they arrive (resize, move, focus, theme, drag and drop), and any event you listen to.", "Tools");
        const name = element("input", { "aria-label": "event name", value: "explorer-ping" });
        const outcome = element("pre", { class: "outcome" });
        const log = element("ul", { class: "log", "aria-label": "events" });
        const listen = (event) => attempt((b) => b.event.listen(event, (data) => {
            addLog(log, `${data.event} #${data.id} ${describe(data.payload)}`);
        })).then(
            () => addLog(log, `listening to ${event}`),
            (reason) => addLog(log, `listen ${event}: ${describeRefusal(reason)}`, true),
        );
        entry.section.append(element("div", { class: "tool" },
            element("div", { class: "row" }, name,
                element("button", { class: "run", type: "button", text: "Listen", onclick: () => show(outcome, listen(name.value)) }),
                element("button", { class: "run secondary", type: "button", text: "Emit",
                    onclick: () => show(outcome, attempt((b) => b.event.emit(name.value, { at: time() }))) })),
            outcome, log));
        // Listening to the close request would make closing the window wait for this page, so
        // the log leaves it out.
        const automatic = BUILT_IN_EVENTS.filter((event) => event !== "bridge://close-requested");
        entry.start = () => Promise.all(automatic.map(listen));
    }

    // ------------------------------------------------------------------ channel demo

    {
        const entry = addSection("channel", "channel", "A channel streams values from a command to the page. Here a native menu item speaks on one: choose it in the menu bar.");
        const state = element("pre", { class: "outcome" });
        const outcome = element("pre", { class: "outcome" });
        const log = element("ul", { class: "log", "aria-label": "channel messages" });
        let channel = null;
        let received = 0;
        const create = () => attempt((b) => {
            channel = new b.core.Channel((message) => {
                received += 1;
                addLog(log, `message ${received}: ${describe(message)}`);
            });
            return { id: channel.id, travelsAs: channel.toJSON() };
        });
        const attach = () => attempt((b) => {
            if (!channel) throw new Error("make a channel first");
            return b.core.invoke("plugin:menu|new", { kind: "MenuItem", options: { text: "Speak on the channel" }, handler: channel })
                .then(([rid, id]) => new b.menu.MenuItem(rid, id))
                .then((item) => b.menu.Menu.new({ items: [{ text: "Channel", items: [item] }] }))
                .then((menu) => menu.setAsWindowMenu());
        });
        const bad = () => attempt((b) => b.core.invoke("plugin:menu|new", { kind: "MenuItem", options: { text: "x" }, handler: "not a channel" }));
        entry.section.append(element("div", { class: "tool" },
            element("div", { class: "row" },
                element("button", { class: "run", type: "button", text: "New channel", onclick: () => show(state, create()) }),
                element("button", { class: "run", type: "button", text: "Give it to a menu item", onclick: () => show(outcome, attach()) }),
                element("button", { class: "run secondary", type: "button", text: "Send a bad channel value", onclick: () => show(outcome, bad()) })),
            state, outcome, log));
        entry.onShow = () => show(state, create());
    }

    // ------------------------------------------------------------------ menu builder

    const DEFAULT_MENU = [
        { text: "File", items: [{ text: "Say hello", accelerator: "CmdOrCtrl+H" }, { item: "Separator" }, { item: "CloseWindow" }] },
        { text: "Edit", items: [{ item: "Undo" }, { item: "Redo" }, { item: "Separator" }, { item: "Copy" }, { item: "Paste" }] },
        { text: "View", items: [{ text: "Compact", checked: true }, { text: "Disabled", enabled: false }] },
    ];
    {
        const entry = addSection("menu-builder", "menu builder", "Describe a menu bar (the menu group's item options, as JSON) and attach it to this window.");
        const source = element("textarea", { rows: "9", "aria-label": "menu bar", spellcheck: "false" });
        source.value = JSON.stringify(DEFAULT_MENU, null, 1);
        const outcome = element("pre", { class: "outcome" });
        const log = element("ul", { class: "log", "aria-label": "chosen items" });
        // Every item that can be chosen reports its id here.
        const withActions = (items) => items.map((item) => {
            if (!item || typeof item !== "object" || "item" in item) return item;
            const copy = { ...item };
            if (Array.isArray(copy.items)) copy.items = withActions(copy.items);
            else copy.action = (id) => addLog(log, `chosen: ${copy.text} (${id})`);
            return copy;
        });
        let current = null;
        const build = () => attempt((b) => {
            const items = JSON.parse(source.value);
            if (!Array.isArray(items)) throw new TypeError("the menu bar is a JSON array of submenus");
            return b.menu.Menu.new({ items: withActions(items) }).then((menu) => {
                current = menu;
                return menu.setAsWindowMenu();
            });
        });
        const popup = () => attempt(() => {
            if (!current) throw new Error("attach a menu bar first");
            return current.popup();
        });
        entry.section.append(element("div", { class: "tool" }, source,
            element("div", { class: "row" },
                element("button", { class: "run", type: "button", text: "Attach as menu bar", onclick: () => show(outcome, build()) }),
                element("button", { class: "run secondary", type: "button", text: "Pop up", onclick: () => show(outcome, popup()) })),
            outcome, log));
    }

    // ------------------------------------------------------------------ shell open

    {
        const entry = addSection("shell-open", "shell open", "Open a link with the system's default handler, by shell.open or by a link with a new-window target.");
        const url = element("input", { "aria-label": "link", value: "https://veltrum.kestrelwerk.no/" });
        const outcome = element("pre", { class: "outcome" });
        const link = element("a", { href: url.value, target: "_blank", rel: "noopener", text: "the same link, target=_blank" });
        url.addEventListener("input", () => link.setAttribute("href", url.value));
        entry.section.append(element("div", { class: "tool" },
            element("div", { class: "row" }, url,
                element("button", { class: "run", type: "button", text: "shell.open", onclick: () => show(outcome, attempt((b) => b.shell.open(url.value))) })),
            element("p", {}, link), outcome));
    }

    // ------------------------------------------------------------------ start

    const identity = document.getElementById("identity");
    const badge = document.getElementById("bridge-state");
    badge.textContent = bridge ? "window.isBridge" : "no bridge";
    const events = sections.find((entry) => entry.key === "events");
    Promise.all([
        attempt((b) => Promise.all([b.app.getName(), b.app.getVersion()])).then(
            ([name, version]) => { identity.textContent = `${name} ${version}`; },
            (reason) => { identity.textContent = describeRefusal(reason); },
        ),
        events.start(),
        select(sections[0].key),
    ]).then(() => {
        const summary = sections.map((entry) => ({
            key: entry.key,
            calls: entry.section.querySelectorAll(".call").length,
            tools: entry.section.querySelectorAll(".tool").length,
        }));
        window.dispatchEvent(new CustomEvent("explorer-ready", { detail: summary }));
    });
})();
