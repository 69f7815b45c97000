// The window and web view groups in the real engine, checked against what the X server reports:
// the window's client area and frame (xwininfo), its states (_NET_WM_STATE through xprop), the
// pointer (moved with xdotool), the monitors of the Xvfb screen. Also the drag regions of the
// page: a double press toggles maximise, a single press is refused and moves nothing.
//
// The page runs the steps the test sends it, one at a time: it long-polls /step-N for an
// expression, awaits it and reports { type: 'step', id, value } or { ..., error }.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, CLIENT_TITLE } from './harness.mjs';
import { Steps, stepLoop } from './steps.mjs';

const skip = clientMissing();

// Room for the window at scale 2 (800 x 600 logical pixels) with its frame.
const SCREEN = { width: 2560, height: 1600 };

let suite;
before(async () => {
    if (!skip) suite = await startSuite({ screen: `${SCREEN.width}x${SCREEN.height}x24` });
});
after(() => suite?.close());

// Each launch polls a path of its own, so a client that a failed test left running cannot take
// the steps meant for the next one.
const pageScript = (stepPath) => `
const B = window.__BRIDGE__;
const I = window.__BRIDGE_INTERNALS__;
const W = B.window.getCurrentWindow();
const invoke = (command, args) => I.invoke(command, args);
// Asks again until the answer is the expected one: each question is a round trip to the main
// thread, which has handled the window manager's news by the time it answers a later one.
async function answerBecomes(ask, expected) {
    for (let i = 0; i < 1000; i++) {
        const answer = await ask();
        if (answer === expected) return answer;
    }
    return ask();
}
// Every size the page's view takes, in order.
addEventListener('resize', () => report({ type: 'resize', width: innerWidth, height: innerHeight }));
// Presses that get past the drag-region script reach this listener, added after it.
document.addEventListener('mousedown', (event) => {
    report({ type: 'press', target: event.target.id, button: event.button, detail: event.detail,
             defaultPrevented: event.defaultPrevented });
});
(async () => {
    await painted();
    report({ type: 'ready' });
    ${stepLoop(stepPath)}
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack) }));`;

const PAGE_BODY = `
<style>
  body { margin: 0; }
  #bar { position: fixed; top: 0; left: 0; right: 0; height: 120px; background: #345; }
  #child { position: absolute; left: 20px; top: 30px; width: 100px; height: 60px; background: #fc0; }
</style>
<div id="bar" data-bridge-drag-region><span id="child">child</span></div>`;

let launches = 0;

async function launch(env = {}) {
    const steps = new Steps(suite.service);
    const stepPath = `/step-${++launches}`;
    suite.reset({
        '/app': scenarioPage({ body: PAGE_BODY, script: pageScript(stepPath) }),
        [stepPath]: steps.route,
    });
    const client = suite.launch({ env });
    await client.until(suite.service.nextReport({ type: 'ready' }));
    const window = await client.window();
    return { client, window, steps, value: (expression) => steps.value(client, expression) };
}

async function closeAndCheck(client) {
    const result = await client.closeAndWait();
    assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
}

const isMaximized = (states) => states.includes('MAXIMIZED_VERT') && states.includes('MAXIMIZED_HORZ');

// The window manager may announce a window's new state before it gives the window its new size.
// Resolves with the page's first resize report after `after` (a report record, or null) whose
// size passes `test`: by then the X server has that size too.
function resized(client, after, test) {
    return client.until(suite.service.nextReport((data, record) => data.type === 'resize' &&
        (after === null || record.seq > after.seq) && test(data)));
}

describe('the window group', { skip }, () => {
    test('answers what the X server and the window manager report', async () => {
        const { client, window, steps, value } = await launch();

        for (const args of ['', ', {}', ', { label: null }', ", { label: '' }", ", { label: 'main' }"]) {
            assert.equal(await value(`invoke('plugin:window|title'${args})`), CLIENT_TITLE, args);
        }
        assert.deepEqual(await steps.run(client, `invoke('plugin:window|title', { label: 'other' })`),
            { error: 'window not found' });
        assert.deepEqual(await steps.run(client, `invoke('plugin:webview|webview_size', { label: 'other' })`),
            { error: 'webview not found' });
        assert.deepEqual(await value(`invoke('plugin:window|get_all_windows')`), ['main']);
        assert.deepEqual(await value(`invoke('plugin:webview|get_all_webviews')`),
            [{ windowLabel: 'main', label: 'main' }]);
        assert.deepEqual(await value(`B.webview.getAllWebviews().then((all) => all.map((w) => w.label))`),
            ['main']);

        // The client area is the client's own X window; the outer rectangle is the frame the
        // window manager put around it.
        const client_ = await window.geometry();
        const frame = await window.frameGeometry();
        const inner = await value(`invoke('plugin:window|inner_size')`);
        assert.deepEqual(inner, { width: client_.width, height: client_.height });
        assert.deepEqual(inner, await window.clientSize());
        assert.deepEqual(await value(`invoke('plugin:window|inner_position')`), { x: client_.x, y: client_.y });
        const outer = await value(`invoke('plugin:window|outer_size')`);
        assert.deepEqual(outer, { width: frame.width, height: frame.height });
        assert.deepEqual(await value(`invoke('plugin:window|outer_position')`), { x: frame.x, y: frame.y });
        assert.ok(outer.width >= inner.width && outer.height > inner.height,
            `outer ${JSON.stringify(outer)} holds inner ${JSON.stringify(inner)} and a title bar`);
        assert.deepEqual(await value(`invoke('plugin:webview|webview_size')`), inner);
        assert.deepEqual(await value(`invoke('plugin:webview|webview_position')`), { x: 0, y: 0 });
        assert.deepEqual(await value(`W.innerSize().then((s) => [s.type, s.width, s.height])`),
            ['Physical', inner.width, inner.height]);

        // Xvfb has one screen: one monitor at the origin, at scale 1.
        const screen = {
            name: 'screen', size: { width: SCREEN.width, height: SCREEN.height },
            position: { x: 0, y: 0 }, scaleFactor: 1,
        };
        assert.deepEqual(await value(`invoke('plugin:window|available_monitors')`), [screen]);
        assert.deepEqual(await value(`invoke('plugin:window|primary_monitor')`), screen);
        assert.deepEqual(await value(`invoke('plugin:window|current_monitor')`), screen);
        assert.deepEqual(await value(`invoke('plugin:window|monitor_from_point', { x: 100.9, y: 5 })`), screen);
        assert.deepEqual(await value(`invoke('plugin:window|monitor_from_point', { x: ${SCREEN.width - 0.5}, y: 0 })`),
            screen);
        assert.equal(await value(`invoke('plugin:window|monitor_from_point', { x: ${SCREEN.width}, y: 0 })`), null);
        assert.equal(await value(`invoke('plugin:window|monitor_from_point', { x: -50000, y: 1e12 })`), null);
        assert.deepEqual(await steps.run(client, `invoke('plugin:window|monitor_from_point', { x: 'x', y: 0 })`),
            { error: 'invalid args `x` for command `monitor_from_point`: type must be number, but is string' });
        assert.deepEqual(await value(`B.window.primaryMonitor().then((m) => [m.name, m.size.type, m.position.type])`),
            ['screen', 'Physical', 'Physical']);
        assert.deepEqual(await value(`invoke('plugin:window|scale_factor').then((s) => [s, devicePixelRatio])`), [1, 1]);

        const flags = {
            is_fullscreen: false, is_minimized: false, is_maximized: false, is_decorated: true,
            is_resizable: true, is_maximizable: true, is_minimizable: true, is_closable: true,
            is_visible: true, is_enabled: true,
        };
        for (const [command, expected] of Object.entries(flags)) {
            assert.equal(await value(`invoke('plugin:window|${command}')`), expected, command);
        }
        const active = (await suite.display.activeWindow()) === window.id;
        assert.equal(await value(`invoke('plugin:window|is_focused')`), active);
        assert.equal(await value(`invoke('plugin:window|theme')`), 'light');

        // The pointer where xdotool put it, in X pixels, anywhere on the screen.
        for (const [x, y] of [[5, 7], [SCREEN.width - 1, SCREEN.height - 1], [1234, 567]]) {
            await suite.display.xdotool('mousemove', '--sync', x, y);
            assert.deepEqual(await value(`invoke('plugin:window|cursor_position')`), { x, y });
        }

        // Nothing that changes the window is granted, and the web engine's tools stay shut.
        assert.deepEqual(await steps.run(client, `W.setTitle('changed')`),
            { error: 'Command plugin:window|set_title not allowed by ACL' });
        assert.deepEqual(await steps.run(client, `W.close()`),
            { error: 'Command plugin:window|close not allowed by ACL' });
        assert.deepEqual(await steps.run(client, `invoke('plugin:webview|internal_toggle_devtools')`),
            { error: 'Command internal_toggle_devtools not found' });
        assert.equal(await window.title(), CLIENT_TITLE);
        assert.ok(await window.exists());

        await closeAndCheck(client);
    });

    test('internal_toggle_maximize maximises and restores the window', async () => {
        const { client, window, value } = await launch();
        const normal = await window.geometry();
        assert.ok(!isMaximized(await window.states()));

        const maximized = window.statesUntil(isMaximized);
        assert.equal(await value(`invoke('plugin:window|internal_toggle_maximize')`), null);
        await client.until(maximized);
        const grown = await resized(client, null, ({ width }) => width > normal.width);
        const large = await window.geometry();
        assert.ok(large.width > normal.width && large.height > normal.height,
            `maximised ${JSON.stringify(large)} is larger than ${JSON.stringify(normal)}`);
        assert.equal(await value(`answerBecomes(() => W.isMaximized(), true)`), true);
        assert.deepEqual(await value(`invoke('plugin:window|inner_size')`),
            { width: large.width, height: large.height });

        const restored = window.statesUntil((states) => !isMaximized(states));
        assert.equal(await value(`invoke('plugin:window|internal_toggle_maximize', { label: 'main' })`), null);
        await client.until(restored);
        await resized(client, grown, ({ width, height }) =>
            width === normal.width && height === normal.height);
        assert.equal(await value(`answerBecomes(() => W.isMaximized(), false)`), false);
        const again = await window.geometry();
        assert.deepEqual([again.width, again.height], [normal.width, normal.height]);

        await closeAndCheck(client);
    });

    test('at GDK_SCALE=2 answers physical pixels, and the theme the window shows', async () => {
        const { client, window, value } = await launch({ GDK_SCALE: '2', GTK_THEME: 'Adwaita:dark' });
        const seen = await value(`(async () => ({
            scale: await invoke('plugin:window|scale_factor'),
            size: await invoke('plugin:window|inner_size'),
            ratio: devicePixelRatio, width: innerWidth, height: innerHeight,
        }))()`);
        assert.equal(typeof seen.scale, 'number');
        assert.equal(seen.scale, 2);
        assert.equal(seen.scale, seen.ratio);
        assert.deepEqual(seen.size, { width: 2 * seen.width, height: 2 * seen.height });
        assert.deepEqual(seen.size, await window.clientSize());
        assert.deepEqual(await value(`invoke('plugin:window|available_monitors')`), [{
            name: 'screen', size: { width: SCREEN.width, height: SCREEN.height },
            position: { x: 0, y: 0 }, scaleFactor: 2,
        }]);
        const where = await window.geometry();
        assert.deepEqual(await value(`invoke('plugin:window|inner_position')`), { x: where.x, y: where.y });
        await suite.display.xdotool('mousemove', '--sync', 1001, 333);
        assert.deepEqual(await value(`invoke('plugin:window|cursor_position')`), { x: 1001, y: 333 });
        assert.equal(await value(`invoke('plugin:window|theme')`), 'dark');
        await closeAndCheck(client);
    });
});

describe('drag regions', { skip }, () => {
    test('a double press toggles maximise; a single press or a press on a child moves nothing', async () => {
        const { client, window } = await launch();
        const x = suite.display;
        const start = await window.geometry();
        // The engine counts a press of another button as the start of a new click series, so a
        // middle click before each series makes its presses count from 1 however soon it comes.
        // It goes to the page below the region (on the desktop, openbox would open a menu).
        const newSeries = () => x.xdotool('mousemove', '--window', window.id, 400, 300, 'click', 2);

        // Press, drag and release on the region: the drag is refused at the access check.
        await newSeries();
        const refused = suite.service.nextReport({ type: 'page-error',
            message: 'Command plugin:window|start_dragging not allowed by ACL' });
        await x.xdotool('mousemove', '--window', window.id, 400, 10, 'mousedown', 1,
            'mousemove_relative', '--sync', 150, 90, 'mouseup', 1);
        await client.until(refused);
        const after = await window.geometry();
        assert.deepEqual([after.x, after.y], [start.x, start.y]);
        assert.ok(!isMaximized(await window.states()));

        // A double press on a child of the region is the page's own: both presses reach the
        // page's listener, not prevented.
        await newSeries();
        await x.xdotool('mousemove', '--window', window.id, 60, 50, 'click', '--repeat', 2, '--delay', 50, 1);
        for (const detail of [1, 2]) {
            const { data } = await client.until(suite.service.nextReport({ type: 'press', button: 0, detail }));
            assert.deepEqual(data, { type: 'press', target: 'child', button: 0, detail, defaultPrevented: false });
        }

        // A double press on the region itself maximises, and a second one restores.
        let grown = null;
        for (const expected of [true, false]) {
            await newSeries();
            const toggled = window.statesUntil((states) => isMaximized(states) === expected);
            await x.xdotool('mousemove', '--window', window.id, 400, 10, 'click', '--repeat', 2, '--delay', 50, 1);
            await client.until(toggled);
            if (expected) grown = await resized(client, null, ({ width }) => width > start.width);
        }
        await resized(client, grown, ({ width, height }) =>
            width === start.width && height === start.height);
        const restored = await window.geometry();
        assert.deepEqual([restored.width, restored.height], [start.width, start.height]);

        await closeAndCheck(client);
    });
});
