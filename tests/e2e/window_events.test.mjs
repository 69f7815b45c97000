// Window events that the desktop causes on its own, checked against the window's queries and the
// X server: a move made by the window manager alone, a theme and a scale changed while the
// client runs (XSETTINGS, served by xsettingsd, which the toolkit follows as on a desktop), and
// the geometry of a window that shows a menu bar, whose bar lies outside the client area.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { startSuite, clientMissing, scenarioPage, runTool } from './harness.mjs';

const skip = clientMissing();

let suite;
let settings;
before(async () => {
    if (skip) return;
    suite = await startSuite({ screen: '2560x1600x24' });
    settings = await XSettings.start(suite.display);
});
after(() => {
    settings?.stop();
    suite?.close();
});

// The desktop's settings daemon: owns the display's XSETTINGS selection and serves the values of
// its file; set() rewrites the file and has the daemon announce the change.
class XSettings {
    static async start(display) {
        const folder = mkdtempSync(join(tmpdir(), 'veltrum-xsettings-'));
        const settings = new XSettings(display, folder);
        settings.write({ 'Net/ThemeName': '"Adwaita"', 'Gdk/WindowScalingFactor': '1' });
        settings.process = display.spawn('xsettingsd', ['-c', settings.file],
            ['ignore', 'ignore', 'pipe']);
        settings.lines = createInterface({ input: settings.process.stderr });
        await settings.nextLine(/Took ownership of selection/);
        return settings;
    }

    constructor(display, folder) {
        this.display = display;
        this.folder = folder;
        this.file = join(folder, 'xsettingsd.conf');
        this.values = {};
    }

    write(values) {
        Object.assign(this.values, values);
        writeFileSync(this.file, Object.entries(this.values).map(([k, v]) => `${k} ${v}\n`).join(''));
    }

    // Resolves with the daemon's next line of output that matches.
    nextLine(pattern) {
        return new Promise((resolve, reject) => {
            const onLine = (line) => {
                if (!pattern.test(line)) return;
                this.lines.off('line', onLine);
                resolve(line);
            };
            this.lines.on('line', onLine);
            this.lines.once('close', () => reject(new Error('xsettingsd ended')));
        });
    }

    async set(values) {
        this.write(values);
        const loaded = this.nextLine(/Loaded \d+ settings? from/);
        this.process.kill('SIGHUP');
        await loaded;
    }

    stop() {
        this.process?.kill();
        rmSync(this.folder, { recursive: true, force: true });
    }
}

function tool(command, args) {
    return runTool(command, args, { env: suite.display.env });
}

// A page error fails the test at once.
async function nextReport(client, type) {
    const { data } = await client.until(suite.service.nextReport((report) =>
        report.type === type || report.type === 'page-error'));
    assert.equal(data.type, type, data.message);
    return data;
}

// Each handler reports its event together with the queries that must agree with it, asked in
// the handler, after the event.
const PAGE = `
const W = __BRIDGE__.window.getCurrentWindow();
const invoke = (command) => __BRIDGE_INTERNALS__.invoke(command);
const fail = (error) => report({ type: 'page-error', message: String(error && error.stack || error) });
const plain = (value) => JSON.parse(JSON.stringify(value));
Promise.all([
    W.onMoved(async ({ payload }) => report({ type: 'moved', payload: plain(payload),
        outer: await invoke('plugin:window|outer_position') })),
    W.onThemeChanged(async ({ payload }) => report({ type: 'theme', payload,
        query: await invoke('plugin:window|theme'),
        dark: matchMedia('(prefers-color-scheme: dark)').matches })),
    W.onScaleChanged(async ({ payload }) => report({ type: 'scale', payload: plain(payload),
        query: await invoke('plugin:window|scale_factor') })),
    W.onResized(async ({ payload }) => report({ type: 'resized', payload: plain(payload),
        inner: await invoke('plugin:window|inner_size'), ratio: devicePixelRatio })),
]).then(async () => report({ type: 'ready', theme: await invoke('plugin:window|theme') }), fail);
`;

async function launch() {
    suite.reset({ '/app': scenarioPage({ script: PAGE }) });
    const client = suite.launch();
    const ready = await nextReport(client, 'ready');
    return { client, ready, window: await client.window() };
}

test('a move made by the window manager alone reaches the page with the new outer position', { skip }, async () => {
    const { client, window } = await launch();
    const { code, stderr } = await tool('wmctrl', ['-ir', window.hex, '-e', '0,333,222,-1,-1']);
    assert.equal(code, 0, stderr);
    const frame = await window.frameGeometry();
    let moved;
    do {
        moved = await nextReport(client, 'moved');
    } while (moved.payload.x !== frame.x || moved.payload.y !== frame.y);
    assert.deepEqual(moved.outer, { x: frame.x, y: frame.y });
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a theme changed while running reaches the page, and the event agrees with the query', { skip }, async () => {
    const { client, ready } = await launch();
    assert.equal(ready.theme, 'light');
    // A dark theme whose name says nothing of it, then back.
    await settings.set({ 'Net/ThemeName': '"HighContrastInverse"' });
    const dark = await nextReport(client, 'theme');
    assert.deepEqual([dark.payload, dark.query], ['dark', 'dark']);
    await settings.set({ 'Net/ThemeName': '"Adwaita"' });
    const light = await nextReport(client, 'theme');
    assert.deepEqual([light.payload, light.query], ['light', 'light']);
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a scale changed while running reaches the page with the new physical size', { skip }, async () => {
    const { client } = await launch();
    try {
        await settings.set({ 'Gdk/WindowScalingFactor': '2' });
        const scale = await nextReport(client, 'scale');
        assert.equal(scale.payload.scaleFactor, 2);
        assert.equal(scale.query, 2);
        // 800 x 600 logical pixels.
        assert.deepEqual(scale.payload.size, { width: 1600, height: 1200 });
        // The X window takes its new size after the toolkit's change of scale.
        let resized;
        do {
            resized = await nextReport(client, 'resized');
        } while (resized.payload.width !== 1600);
        assert.deepEqual([resized.payload, resized.inner, resized.ratio],
            [{ width: 1600, height: 1200 }, { width: 1600, height: 1200 }, 2]);
    } finally {
        await settings.set({ 'Gdk/WindowScalingFactor': '1' });
    }
    await nextReport(client, 'scale');
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a menu bar lies outside the client area: sizes and positions leave it out', { skip }, async () => {
    suite.reset({ '/app': scenarioPage({ script: `
const invoke = (command) => __BRIDGE_INTERNALS__.invoke(command);
const geometry = async () => ({
    inner: await invoke('plugin:window|inner_size'),
    innerPosition: await invoke('plugin:window|inner_position'),
    outer: await invoke('plugin:window|outer_size'),
    webview: await invoke('plugin:webview|webview_position'),
    webviewSize: await invoke('plugin:webview|webview_size'),
    view: { width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio },
});
(async () => {
    const W = __BRIDGE__.window.getCurrentWindow();
    const before = await geometry();
    let shrunk;
    const resized = new Promise((resolve) => { shrunk = resolve; });
    await W.onResized(({ payload }) => {
        if (payload.height < before.inner.height) shrunk({ width: payload.width, height: payload.height });
    });
    // The page's own view takes its new size in a later frame than the toolkit.
    const viewShrunk = new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
    const menu = await __BRIDGE__.menu.Menu.new({ items: [{ text: 'File', items: [{ text: 'Open' }] }] });
    await menu.setAsWindowMenu();
    const event = await resized;
    await viewShrunk;
    report({ type: 'menu geometry', before, event, after: await geometry() });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));` }) });
    const client = suite.launch();
    const window = await client.window();
    const { before, event, after } = await nextReport(client, 'menu geometry');
    const client_ = await window.geometry();
    const bar = client_.height - after.inner.height;
    assert.ok(bar > 0, `the bar takes room: ${JSON.stringify({ client_, after })}`);
    assert.deepEqual(before.inner, { width: client_.width, height: client_.height });
    // The client area is the web view's: below the bar, of the web view's size.
    assert.deepEqual(event, after.inner);
    assert.deepEqual(after.webviewSize, after.inner);
    assert.deepEqual(after.view, after.inner);
    assert.deepEqual(after.webview, { x: 0, y: 0 });
    assert.deepEqual(after.innerPosition, { x: client_.x, y: client_.y + bar });
    // The window kept its outer size.
    assert.deepEqual(after.outer, before.outer);
    assert.equal((await client.closeAndWait()).code, 0);
});
