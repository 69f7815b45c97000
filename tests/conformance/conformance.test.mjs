// The platform layer's conformance suite: one list of scenarios over the platform's window,
// monitor and event operations, run on every display system the backend serves. A scenario
// that a display system cannot run says why; every other one must pass there.
//
// Display systems: "x11" (Xvfb with openbox, where the X tools also check what the client
// answers against the X server), "wayland" (headless Weston without XWayland: the client runs
// on Wayland) and "wayland+xwayland" (headless Weston with XWayland: the client prefers X11).
// The checks read what the client answers and compare it with what the page sees of itself
// (its viewport, its device pixel ratio) and with the events the client sends, so the same
// scenario holds on each.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { accessSync, constants, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

import { clientMissing, scenarioPage, Suite, runTool, Display, CLIENT_TITLE, testPort } from '../e2e/harness.mjs';
import { startService } from '../service/service.mjs';
import { Steps, stepLoop } from '../e2e/steps.mjs';
import { fakeDesktop, launchesReached } from '../e2e/fake_desktop.mjs';
import { WestonDisplay } from './weston.mjs';

const skip = clientMissing();
const dragSource = process.env.VELTRUM_DRAG_SOURCE;

// False when `name` is a program on PATH, else why a display system cannot be started.
function missingProgram(name) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
        try {
            accessSync(join(dir, name), constants.X_OK);
            return false;
        } catch {
            // not in this folder
        }
    }
    return `${name} is not installed (scripts/setup.sh installs it)`;
}

// What each display system is and what it can do.
const DISPLAYS = [
    {
        name: 'x11',
        start: ({ scale }) => Display.start({ screen: scale > 1 ? '2560x1600x24' : '1280x1024x24' }),
        // GDK_SCALE gives the client a scale on X11, where the server has none.
        clientEnv: ({ scale }) => (scale > 1 ? { GDK_SCALE: String(scale) } : {}),
        scales: [1, 2],
        globalPositions: true,
        pointer: true,
        // xdotool reaches the client through the X server.
        keys: true,
        seat: true,
        missing: false,
    },
    {
        name: 'wayland',
        start: ({ scale }) => WestonDisplay.start({ scale }),
        clientEnv: () => ({}),
        scales: [1, 2],
        globalPositions: false,
        // Headless Weston has no input devices at all, not even a seat.
        pointer: false,
        seat: false,
        missing: missingProgram('weston'),
    },
    {
        name: 'wayland+xwayland',
        start: ({ scale }) => WestonDisplay.start({ scale, xwayland: true }),
        clientEnv: () => ({}),
        scales: [1],
        // The client runs on X11 there, through XWayland, whose pointer always has a position.
        globalPositions: true,
        pointer: true,
        // The engine's web process still opens the Wayland display, which has no seat.
        seat: false,
        missing: missingProgram('weston') || missingProgram('Xwayland'),
    },
];

const PAGE = (stepPath) => scenarioPage({
    body: '<style>body { margin: 0; }</style>',
    script: `
const B = window.__BRIDGE__;
const W = B.window.getCurrentWindow();
const invoke = (command, args) => window.__BRIDGE_INTERNALS__.invoke(command, args);
const size = (s) => ({ width: s.width, height: s.height });
const position = (p) => ({ x: p.x, y: p.y });
const viewport = () => ({ width: Math.round(innerWidth * devicePixelRatio),
    height: Math.round(innerHeight * devicePixelRatio), ratio: devicePixelRatio });
const geometry = async () => ({
    inner: size(await W.innerSize()), outer: size(await W.outerSize()),
    innerPosition: position(await W.innerPosition()), outerPosition: position(await W.outerPosition()),
    scale: await W.scaleFactor(), viewport: viewport() });
// The last resized event's payload. A change of size may pass through sizes in between (on
// Wayland, a maximised window is first laid out with its shadow), so the tests wait until the
// last event, the inner size and the page's view agree.
let lastResize = null;
const waiters = [];
const same = (a, b) => a.width === b.width && a.height === b.height;
// The page's view is in logical pixels: where the window's physical size is not a multiple of
// the scale (an X window maximised at GDK_SCALE=2), the view is that size rounded up.
const covers = (view, inner) => view.width - inner.width >= 0 && view.width - inner.width < view.ratio &&
    view.height - inner.height >= 0 && view.height - inner.height < view.ratio;
async function settle() {
    for (const waiter of [...waiters]) {
        const last = lastResize;
        const g = await geometry();
        const maximized = await W.isMaximized();
        // Nothing may have changed while the questions were answered.
        if (last && last === lastResize && same(last, g.inner) && covers(g.viewport, g.inner) &&
            (!waiter.size || waiter.size(g.inner)) && maximized === waiter.maximized &&
            waiters.includes(waiter)) {
            waiters.splice(waiters.indexOf(waiter), 1);
            waiter.resolve({ resized: last, g });
        }
    }
}
// Resolves once the window's maximised state is \`maximized\` and its sizes agree, and, with
// \`size\`, once that also holds of the inner size: a toolkit may pass through sizes that agree
// on the way (on Wayland, unmaximising lays the window out with and without its shadow).
const settled = (maximized, size) => new Promise((resolve) => {
    waiters.push({ maximized, size, resolve });
    settle();
});
addEventListener('resize', settle);
(async () => {
    await W.onResized((event) => { lastResize = size(event.payload); settle(); });
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    report({ type: 'ready' });
    ${stepLoop(stepPath)}
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack) }));`,
});

// VELTRUM_CONFORMANCE_DISPLAYS=wayland,x11 runs the scenarios on those display systems only.
const chosen = process.env.VELTRUM_CONFORMANCE_DISPLAYS?.split(',');

for (const display of DISPLAYS) {
    const reason = skip || display.missing ||
        (chosen && !chosen.includes(display.name) && 'not chosen by VELTRUM_CONFORMANCE_DISPLAYS');
    for (const scale of display.scales) {
        describe(`platform conformance on ${display.name} at scale ${scale}`, { skip: reason }, () => {
            let suite;
            let launches = 0;
            before(async () => {
                const server = await display.start({ scale });
                try {
                    suite = new Suite({ display: server, service: await startService({ port: testPort() }) });
                } catch (error) {
                    server.stop();
                    throw error;
                }
            });
            after(() => suite?.close());

            // Starts the client on the page of steps; resolves once the page has painted.
            async function launch({ profile, env = {} } = {}) {
                const steps = new Steps(suite.service);
                const stepPath = `/step-${++launches}`;
                suite.reset({ '/app': PAGE(stepPath), [stepPath]: steps.route });
                const client = suite.launch({ profile, env: { ...display.clientEnv({ scale }), ...env } });
                await client.until(suite.service.nextReport({ type: 'ready' }));
                return { client, steps, value: (expression) => steps.value(client, expression) };
            }

            test('window geometry: the inner size is the page\'s view, the outer size holds it', async () => {
                const { client, value } = await launch();
                const g = await value('geometry()');
                assert.equal(g.scale, scale);
                assert.equal(g.viewport.ratio, scale);
                assert.deepEqual(g.inner, { width: g.viewport.width, height: g.viewport.height });
                // The default window: 800 x 600 logical pixels.
                assert.deepEqual(g.inner, { width: 800 * scale, height: 600 * scale });
                assert.ok(g.outer.width >= g.inner.width && g.outer.height > g.inner.height,
                    `outer ${JSON.stringify(g.outer)} holds inner ${JSON.stringify(g.inner)} and a title bar`);
                // The client area lies inside the frame.
                const dx = g.innerPosition.x - g.outerPosition.x;
                const dy = g.innerPosition.y - g.outerPosition.y;
                assert.ok(dx >= 0 && dy > 0 && dx + g.inner.width <= g.outer.width &&
                    dy + g.inner.height <= g.outer.height, JSON.stringify(g));
                if (!display.globalPositions) {
                    // Wayland tells no positions: the frame stands at the origin, and holds the
                    // title bar and the content only, no shadow.
                    assert.deepEqual(g.outerPosition, { x: 0, y: 0 });
                    assert.equal(g.outer.width, g.inner.width);
                    assert.equal(g.innerPosition.x, 0);
                    assert.equal(g.outer.height, g.innerPosition.y + g.inner.height);
                }
                await client.kill();
            });

            test('maximise and restore: the resized events, the inner size and the page\'s view agree', async () => {
                const { client, value } = await launch();
                await value(`invoke('plugin:window|internal_toggle_maximize')`);
                const maximized = await value('settled(true)');
                assert.ok(maximized.resized.width > 800 * scale && maximized.resized.height > 600 * scale,
                    JSON.stringify(maximized.resized));
                await value(`invoke('plugin:window|internal_toggle_maximize')`);
                // Restored, GTK on Wayland sometimes lays the content out one pixel shorter than
                // before (seen about one run in five at scale 1).
                const slack = display.globalPositions ? 0 : 1;
                const restored = await value(`settled(false, (inner) => inner.width === ${800 * scale} &&
                    Math.abs(inner.height - ${600 * scale}) <= ${slack})`);
                assert.deepEqual(restored.resized, restored.g.inner);
                await client.kill();
            });

            test('monitors: listed with sizes and scales, the current one holds the window', async () => {
                const { client, value } = await launch();
                const m = await value(`(async () => {
                    const all = await B.window.availableMonitors();
                    const current = await B.window.currentMonitor();
                    const primary = await B.window.primaryMonitor();
                    const pick = (m) => m && { name: m.name, size: size(m.size), position: position(m.position), scale: m.scaleFactor };
                    return { all: all.map(pick), current: pick(current), primary: pick(primary) };
                })()`);
                assert.ok(m.all.length >= 1);
                for (const monitor of m.all) {
                    assert.ok(monitor.size.width > 0 && monitor.size.height > 0, JSON.stringify(monitor));
                    assert.ok(monitor.scale >= 1, JSON.stringify(monitor));
                }
                assert.ok(m.current, 'a current monitor');
                assert.equal(m.current.scale, scale);
                assert.ok(m.primary, 'a primary monitor');
                assert.deepEqual(m.primary.position, { x: 0, y: 0 });
                await client.kill();
            });

            test('the cursor position is answered, or why the system cannot tell', async () => {
                const { client, steps } = await launch();
                const outcome = await steps.run(client, `B.window.cursorPosition().then(position)`);
                if (display.pointer) {
                    assert.ok(Number.isFinite(outcome.value?.x) && Number.isFinite(outcome.value?.y),
                        JSON.stringify(outcome));
                } else {
                    assert.deepEqual(outcome, { error: 'runtime error: failed to get cursor position' });
                }
                await client.kill();
            });

            test('a close request is held by a listener and, once it is gone, closes the window', async () => {
                const { client, value } = await launch();
                await value(`(async () => {
                    window.requests = 0;
                    window.stopHolding = await W.onCloseRequested((event) => {
                        requests += 1;
                        event.preventDefault();
                        window.onRequest();
                    });
                })()`);
                assert.equal(await value(`(async () => {
                    const seen = new Promise((resolve) => { window.onRequest = resolve; });
                    await invoke('plugin:test|request_close');
                    await seen;
                    return requests;
                })()`), 1);
                assert.equal(await value('W.isVisible()'), true);
                await value('stopHolding()');
                // The page goes with the window, so the step may never be answered.
                value(`invoke('plugin:test|request_close')`).catch(() => {});
                const result = await client.exited;
                assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
                // No toolkit warning on the way. Headless Weston has no seat at all, and the
                // engine asks a seat that is not there for its keyboard.
                const warnings = result.stderr.split('\n').filter((line) => /-(CRITICAL|WARNING) \*\*/.test(line) &&
                    (display.seat || !line.includes("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed")));
                assert.deepEqual(warnings, []);
            });

            test('a menu bar lies outside the client area: the inner size gives way, the outer stays', async () => {
                const { client, value } = await launch();
                const before = await value('geometry()');
                await value(`(async () => {
                    const file = await B.menu.Submenu.new({ text: 'File', items: [{ text: 'Open' }] });
                    await (await B.menu.Menu.new({ items: [file] })).setAsWindowMenu();
                })()`);
                const { resized, g } = await value('settled(false)');
                const bar = before.inner.height - g.inner.height;
                assert.ok(bar > 0, `the bar takes ${bar} pixels`);
                assert.deepEqual(resized, g.inner);
                assert.equal(g.inner.width, before.inner.width);
                assert.deepEqual(g.outer, before.outer);
                assert.equal(g.innerPosition.y - before.innerPosition.y, bar);
                await client.kill();
            });

            test('an accelerator of the menu bar runs its item while the page has the focus', {
                skip: display.keys ? false : 'needs keys from outside the compositor, which headless Weston cannot take',
            }, async () => {
                const { client, value } = await launch();
                await value(`(async () => {
                    const item = await B.menu.MenuItem.new({ id: 'save', text: 'Save',
                        accelerator: 'CmdOrCtrl+Shift+S', action: (id) => report({ type: 'chosen', id }) });
                    const file = await B.menu.Submenu.new({ text: 'File', items: [item] });
                    await (await B.menu.Menu.new({ items: [file] })).setAsWindowMenu();
                    document.body.innerHTML = '<input id="field">';
                    document.getElementById('field').focus();
                })()`);
                const window = await client.until(client.window());
                await runTool('xdotool', ['windowactivate', '--sync', String(window.id)], { env: suite.display.env });
                await runTool('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+s'], { env: suite.display.env });
                const { data } = await client.until(suite.service.nextReport({ type: 'chosen' }));
                assert.equal(data.id, 'save');
                await client.kill();
            });

            test('launching: an address goes to the default handler, a named program gets one argument', async () => {
                const fakes = fakeDesktop(suite);
                const { client, value } = await launch({ profile: fakes.profile, env: fakes.env });
                await value(`__BRIDGE__.shell.open('mailto:someone@example.com')`);
                await value(`__BRIDGE__.shell.open('https://example.com/with space/x y', 'firefox')`);
                const launched = (await client.until(launchesReached(fakes.launches, 2)))
                    .map(({ program, args }) => ({ program, args }))
                    .sort((a, b) => a.program.localeCompare(b.program));
                assert.deepEqual(launched, [
                    { program: 'fake-handler', args: ['mailto:someone@example.com'] },
                    { program: 'firefox', args: ['https://example.com/with space/x y'] },
                ]);
                await client.kill();
            });

            test('a file dropped from another program reaches the page with its path and position', {
                skip: !display.keys ? 'needs a drag from outside the compositor, which headless Weston cannot take'
                    : !dragSource ? 'VELTRUM_DRAG_SOURCE is not set (run through ctest or ./test.sh)' : false,
            }, async () => {
                const folder = mkdtempSync(join(tmpdir(), 'veltrum-drop-'));
                const file = join(folder, 'dropped file.txt');
                writeFileSync(file, 'dropped');
                const { client, value } = await launch();
                await value(`(async () => {
                    window.dropped = new Promise((resolve) => {
                        W.onDragDropEvent(({ payload }) => {
                            if (payload.type === 'drop') resolve({ paths: payload.paths, position: position(payload.position) });
                        });
                    });
                })()`);
                const xdotool = async (...args) => {
                    const { code, stderr } = await runTool('xdotool', args.map(String), { env: suite.display.env });
                    assert.equal(code, 0, stderr);
                };
                const source = suite.display.spawn(dragSource, [file], ['ignore', 'ignore', 'pipe']);
                source.stderr.resume();
                try {
                    const window = await client.until(client.window());
                    const sourceWindow = await suite.display.findWindow({ title: 'veltrum drag source' });
                    await xdotool('windowmove', '--sync', window.hex, 0, 0);
                    await xdotool('windowmove', '--sync', sourceWindow.hex, 1000 * scale, 100);
                    const target = await window.geometry();
                    const from = await sourceWindow.geometry();
                    await xdotool('mousemove', '--sync', from.x + 100, from.y + 100);
                    await xdotool('mousedown', 1);
                    for (let step = 1; step <= 4; step += 1) {
                        await xdotool('mousemove', '--sync', from.x + 100 - 10 * step, from.y + 100 + 5 * step);
                    }
                    for (const [dx, dy] of [[400, 300], [410, 310], [420, 316]]) {
                        await xdotool('mousemove', '--sync', target.x + dx, target.y + dy);
                    }
                    await xdotool('mouseup', 1);
                    // Physical pixels from the client area's corner.
                    assert.deepEqual(await value('dropped'), { paths: [file], position: { x: 420, y: 316 } });
                } finally {
                    source.kill();
                    rmSync(folder, { recursive: true, force: true });
                }
                await client.kill();
            });

            if (display.name === 'wayland+xwayland') {
                test('the client prefers X11 through XWayland', async () => {
                    const { client } = await launch();
                    const { stdout } = await runTool('xwininfo', ['-root', '-tree'],
                        { env: { ...process.env, DISPLAY: suite.display.xDisplay } });
                    assert.match(stdout, new RegExp(`"${CLIENT_TITLE}"`));
                    await client.kill();
                });
            }
        });
    }
}
