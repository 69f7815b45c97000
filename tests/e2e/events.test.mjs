// Events and channels in the real engine: listen, emit and emitTo with every target kind, the
// window events that the window manager causes (resize, focus, blur), close requests held back
// by a page listener, listeners dropped with their document, and a channel that streams many
// messages, a large raw one among them, in order.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, runTool } from './harness.mjs';

const skip = clientMissing();
const noTestCommands = skip ||
    (process.env.VELTRUM_TEST_COMMANDS ? false : 'the client was built without VELTRUM_TEST_COMMANDS');

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Page errors become reports, so that a broken page fails the test at once.
const PRELUDE = `
function guarded(body) {
    body().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));
}
const E = __BRIDGE__.event;
`;

// Installs the page, launches the client and answers it with the page's "ready" report.
async function launchWith(script, routes = {}, headers = {}) {
    suite.reset({ '/app': { body: scenarioPage({ script: PRELUDE + script }), headers }, ...routes });
    const client = suite.launch();
    const ready = await nextReport(client, 'ready');
    return { client, ready };
}

// The next report of that type; a page error fails the test instead.
async function nextReport(client, type) {
    const { data } = await client.until(suite.service.nextReport((report) =>
        report.type === type || report.type === 'page-error'));
    assert.equal(data.type, type, data.message);
    return data;
}

function tool(command, args) {
    return runTool(command, args, { env: suite.display.env });
}

test('emit and emitTo reach the listeners of each target kind as the table says', { skip }, async () => {
    const { client, ready } = await launchWith(`
guarded(async () => {
    const targets = {
        any: { kind: 'Any' },
        label: { kind: 'AnyLabel', label: 'main' },
        app: { kind: 'App' },
        window: { kind: 'Window', label: 'main' },
        webview: { kind: 'Webview', label: 'main' },
        webviewWindow: { kind: 'WebviewWindow', label: 'main' },
        other: { kind: 'AnyLabel', label: 'other' },
    };
    let got = [];
    for (const [name, target] of Object.entries(targets)) {
        await E.listen('probe', (e) => got.push(name + ' ' + JSON.stringify(e.payload)), { target });
    }
    // Scripts of one web view run in the order they were handed over: once the marker of a
    // later emit arrives, every delivery of the emit before it has happened.
    let marked;
    await E.listen('marker', () => marked());
    const settled = () => new Promise((resolve) => { marked = resolve; E.emit('marker'); });
    const emits = [
        ['emit', () => E.emit('probe', 'p')],
        ['emit without payload', () => E.emit('probe')],
        // Its own key, never its prototype.
        ['emit with a __proto__ key', () => E.emit('probe', JSON.parse('{"__proto__":{"x":1}}'))],
        ['emitTo label text', () => E.emitTo('main', 'probe', 'p')],
        ...Object.entries(targets).map(([name, target]) =>
            ['emitTo ' + name, () => E.emitTo(target, 'probe', 'p')]),
    ];
    const results = {};
    for (const [name, run] of emits) {
        got = [];
        await run();
        await settled();
        results[name] = got;
    }
    const refusals = {};
    for (const [name, run] of [
        ['listen with a space', () => E.listen('a b', () => {})],
        ['emitTo an unknown kind', () => E.emitTo({ kind: 'Everyone' }, 'probe')],
        ['unlisten twice', async () => { const stop = await E.listen('x', () => {}); await stop(); return stop(); }],
        ['listen in Greek', () => E.listen('\\u03b1\\u03b2\\u03b3', () => {}).then(() => 'listening')],
    ]) {
        refusals[name] = await run().then((value) => ({ value }), (error) => ({ error }));
    }
    report({ type: 'ready', results, refusals });
});`);
    const reached = (...names) => names.map((name) => `${name} "p"`);
    assert.deepEqual(ready.results, {
        'emit': reached('any', 'label', 'app', 'window', 'webview', 'webviewWindow', 'other'),
        'emit without payload': ['any', 'label', 'app', 'window', 'webview', 'webviewWindow',
            'other'].map((name) => `${name} null`),
        'emit with a __proto__ key': ['any', 'label', 'app', 'window', 'webview', 'webviewWindow',
            'other'].map((name) => `${name} {"__proto__":{"x":1}}`),
        'emitTo label text': reached('any', 'label', 'window', 'webview', 'webviewWindow'),
        'emitTo any': reached('any', 'label', 'app', 'window', 'webview', 'webviewWindow', 'other'),
        'emitTo label': reached('any', 'label', 'window', 'webview', 'webviewWindow'),
        'emitTo app': reached('any', 'app'),
        'emitTo window': reached('any', 'window'),
        'emitTo webview': reached('any', 'webview'),
        'emitTo webviewWindow': reached('any', 'webviewWindow'),
        'emitTo other': reached('any', 'other'),
    });
    const nameRule = 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';
    assert.deepEqual(ready.refusals, {
        'listen with a space': { error: 'invalid args `event` for command `listen`: ' + nameRule },
        'emitTo an unknown kind': { error: 'invalid args `target` for command `emit_to`: unknown ' +
            'variant `Everyone`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, ' +
            '`WebviewWindow`' },
        'unlisten twice': { value: null },
        'listen in Greek': { value: 'listening' },
    });
    const exit = await client.closeAndWait();
    assert.equal(exit.code, 0);
});

test('a resize by the window manager reaches Window and Any listeners but not AnyLabel', { skip }, async () => {
    const { client } = await launchWith(`
guarded(async () => {
    // All three are reached by one emit script in registration order with one event object, so
    // the last one knows what the others got from the same emit.
    let anyGot = null;
    let labelGot = null;
    await E.listen('bridge://resize', (e) => { anyGot = e; });
    await E.listen('bridge://resize', (e) => { labelGot = e; }, { target: 'main' });
    await __BRIDGE__.window.getCurrentWindow().onResized(({ payload }) => {
        const e = anyGot;
        report({ type: 'resized', width: payload.width, height: payload.height,
                 physical: payload.constructor.name, any: anyGot === e && e !== null,
                 label: labelGot !== null });
    });
    report({ type: 'ready' });
});`);
    const window = await client.window();
    const { code, stderr } = await tool('wmctrl', ['-ir', window.hex, '-e', '0,-1,-1,900,700']);
    assert.equal(code, 0, stderr);
    let resized;
    do {
        resized = await nextReport(client, 'resized');
    } while (resized.width !== 900 || resized.height !== 700);
    // Under Xvfb the scale factor is 1: physical pixels equal logical ones.
    assert.deepEqual(resized, { type: 'resized', width: 900, height: 700, physical: 'PhysicalSize',
        any: true, label: false });
    assert.deepEqual(await window.clientSize(), { width: 900, height: 700 });
    assert.equal((await client.closeAndWait()).code, 0);
});

test('focus and blur follow the window manager', { skip }, async () => {
    const { client, ready } = await launchWith(`
guarded(async () => {
    await __BRIDGE__.window.getCurrentWindow().onFocusChanged(({ payload }) =>
        report({ type: payload ? 'focus' : 'blur' }));
    report({ type: 'ready', focused: document.hasFocus() });
});`);
    const window = await client.window();
    if (!ready.focused) {
        await tool('xdotool', ['windowactivate', window.hex]);
        await nextReport(client, 'focus');
    }
    await tool('xdotool', ['windowminimize', window.hex]);
    await nextReport(client, 'blur');
    await tool('xdotool', ['windowactivate', window.hex]);
    await nextReport(client, 'focus');
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a close-requested listener aimed at the window holds the close back until it goes', { skip }, async () => {
    const { client } = await launchWith(`
guarded(async () => {
    const stop = await __BRIDGE__.window.getCurrentWindow().onCloseRequested(async (event) => {
        report({ type: 'close-requested', event: event.event });
        // The handler's destroy is refused by the capability set; the window stays either way.
        event.preventDefault();
        await stop();
        report({ type: 'released' });
    });
    report({ type: 'ready' });
});`);
    const window = await client.window();
    await window.close();
    const requested = await nextReport(client, 'close-requested');
    assert.equal(requested.event, 'bridge://close-requested');
    await nextReport(client, 'released');
    // The decision was taken before the event reached the page.
    assert.equal(await window.exists(), true);
    await window.close();
    await window.gone();
    assert.equal((await client.exited).code, 0);
});

test('a close-requested listener aimed at Any does not hold the close back', { skip }, async () => {
    const { client } = await launchWith(`
guarded(async () => {
    await E.listen('bridge://close-requested', () => report({ type: 'close-requested' }));
    report({ type: 'ready' });
});`);
    assert.equal((await client.closeAndWait()).code, 0);
});

test('listeners of a document that navigated away no longer hold a close back', { skip }, async () => {
    const second = scenarioPage({ script: `report({ type: 'second page', listeners:
        Object.keys(window.__internal_unstable_listeners_object_id__ || {}).length });` });
    const { client } = await launchWith(`
guarded(async () => {
    await __BRIDGE__.window.getCurrentWindow().listen('bridge://close-requested', () => {});
    await report({ type: 'ready' });
    location.href = '/second';
});`, { '/second': second });
    const page = await nextReport(client, 'second page');
    assert.equal(page.listeners, 0);
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a page that the user goes back to keeps its listeners and its close hold', { skip }, async () => {
    // The first visit sets the page up and leaves; /second goes back. A document restored from
    // the engine's page cache would run no script again, so whatever it set up must still work.
    // Served as a site would serve it: cacheable in the engine's page cache.
    const second = { headers: { 'cache-control': 'no-cache' }, body: scenarioPage({
        script: `report({ type: 'second page' }).then(() => history.back());` }) };
    const { client } = await launchWith(`
async function arm() {
    await E.listen('ping', (e) => report({ type: 'pinged', payload: e.payload }));
    const stop = await __BRIDGE__.window.getCurrentWindow().onCloseRequested(async (event) => {
        event.preventDefault();
        await stop();
        report({ type: 'close held' });
    });
}
addEventListener('pagehide', () => sessionStorage.setItem('left', '1'));
addEventListener('pageshow', (event) => {
    if (!sessionStorage.getItem('left')) return;
    guarded(async () => {
        // A document loaded anew sets itself up as on the first visit.
        if (!event.persisted) await arm();
        await report({ type: 'back', persisted: event.persisted });
        await E.emit('ping', 'after back');
    });
});
if (!sessionStorage.getItem('left')) {
    guarded(async () => {
        await arm();
        await report({ type: 'ready' });
        location.href = '/second';
    });
}`, { '/second': second }, { 'cache-control': 'no-cache' });
    await nextReport(client, 'second page');
    await nextReport(client, 'back');
    assert.equal((await nextReport(client, 'pinged')).payload, 'after back');
    const window = await client.window();
    await window.close();
    await nextReport(client, 'close held');
    assert.equal(await window.exists(), true);
    assert.equal((await client.closeAndWait()).code, 0);
});

test('a channel delivers many messages and a large raw one in order', { skip: noTestCommands }, async () => {
    const count = 3000;
    const rawSize = 8 * 1024 * 1024;
    const { client, ready } = await launchWith(`
guarded(async () => {
    const received = [];
    let done;
    const all = new Promise((resolve) => { done = resolve; });
    const channel = new __BRIDGE__.core.Channel();
    channel.onmessage = (message) => {
        received.push(message);
        if (received.length === ${count} + 1) done();
    };
    const answer = await __BRIDGE__.core.invoke('plugin:test|channel',
        { handler: channel, json: ${count}, raw: 1, rawSize: ${rawSize} });
    await all;
    const inOrder = received.slice(0, ${count}).every((message, i) => message && message.n === i);
    const raw = received[${count}];
    let rawIntact = raw instanceof ArrayBuffer && raw.byteLength === ${rawSize};
    if (rawIntact) {
        const bytes = new Uint8Array(raw);
        for (let k = 0; k < bytes.length; k += 4099) {
            if (bytes[k] !== ((k * 31) & 255)) { rawIntact = false; break; }
        }
    }
    const refused = await __BRIDGE__.core.invoke('plugin:test|channel', { handler: 'no channel' })
        .then(() => null, (error) => error);
    report({ type: 'ready', answer, inOrder, rawIntact, refused, total: received.length });
});`);
    assert.deepEqual(ready, {
        type: 'ready', answer: null, inOrder: true, rawIntact: true, total: count + 1,
        refused: 'invalid channel value `no channel`, expected a string in the `__CHANNEL__:ID` format',
    });
    assert.equal((await client.closeAndWait()).code, 0);
});
