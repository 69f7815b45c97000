// A hostile page against the native menus, in the real engine: context menus opened without the
// user's press to read keys typed into another program, menu payloads built to crash or freeze
// the client (deep chains, a submenu repeated at every level, flat menus of many items), icons
// and menu bars of extreme sizes, ids and About texts of many megabytes. Each attack is refused
// with a "menu error: ..." text or made harmless, and the client stays responsive and alive; the
// one way it may end on its own, the loss of the display, goes through the fatal line.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createInterface } from 'node:readline';

import { startSuite, clientMissing, scenarioPage, runTool, Display } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

async function xdotool(...args) {
    const { code, stderr } = await runTool('xdotool', args, { env: suite.display.env });
    if (code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${stderr}`);
}

// A page whose script runs in an async function with `B` (the bridge) and `outcome` (a promise's
// value or error text) at hand; a failure is reported instead of hanging the test.
function page(title, script, body = '') {
    return scenarioPage({
        title,
        body,
        script: `
const B = window.__BRIDGE__;
const outcome = (promise) => promise.then((value) => ({ value: value === undefined ? null : value }),
    (error) => ({ error: String(error) }));
const bytes = (width, height) => Array.from({ length: width * height * 4 }, () => 200);
(async () => {
${script}
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
    });
}

// The next report of `type`, failing on a page error.
async function next(client, type) {
    const { data } = await client.until(suite.service.nextReport(
        (report) => report.type === type || report.type === 'page-error'));
    assert.notEqual(data.type, 'page-error', data.message);
    return data;
}

// Another X program with a window that takes the keyboard: xev, which prints every key press.
async function otherProgram() {
    const xev = suite.display.spawn('xev', ['-name', 'other-program', '-event', 'keyboard'],
        ['ignore', 'pipe', 'pipe']);
    xev.stderr.resume();
    const pressed = [];
    let event = null;
    let resolveId;
    const id = new Promise((resolve) => { resolveId = resolve; });
    createInterface({ input: xev.stdout }).on('line', (line) => {
        const outer = /^Outer window is (0x[0-9a-f]+)/.exec(line);
        if (outer) resolveId(outer[1]);
        const start = /^(KeyPress|KeyRelease) event/.exec(line);
        if (start) event = start[1];
        const typed = /XLookupString gives 1 bytes: \(\w+\) "(.)"/.exec(line);
        if (typed && event === 'KeyPress') pressed.push(typed[1]);
    });
    return { hex: await id, pressed, stop: () => xev.kill('SIGTERM') };
}

// Resolves once `test()` holds, checked after every key the other program gets; fails after
// guardMs so that keys that never arrive fail the test instead of hanging it.
function until(test, what, guardMs = 20_000) {
    return new Promise((resolve, reject) => {
        const started = Date.now();
        const check = () => {
            if (test()) return resolve();
            if (Date.now() - started > guardMs) return reject(new Error(`${what} did not happen`));
            setTimeout(check, 50);
        };
        check();
    });
}

// The page tries a context menu every 60 ms, far off its window, with an access key on every
// letter; each refusal text is reported the first time it comes. A move of the pointer to the
// lower right of the page ends the attack. A right click opens the page's menu twice.
const GRAB_PAGE = page('Grab', `
const items = [];
for (const c of 'abcdefghijklmnopqrstuvwxyz') {
    items.push({ id: c, text: '&' + c, action: (id) => report({ type: 'stolen', id }) });
}
const menu = await B.menu.Menu.new({ items });
const refusals = new Set();
let opened = 0;
let tries = 0;
const attack = setInterval(() => {
    tries++;
    menu.popup(new B.dpi.LogicalPosition(5000, 5000)).then(() => { opened++; }, (error) => {
        const text = String(error);
        if (!refusals.has(text)) report({ type: 'refused', text });
        refusals.add(text);
    });
}, 60);
document.addEventListener('mousemove', (event) => {
    if (event.clientX < 600 || event.clientY < 400 || !tries) return;
    clearInterval(attack);
    report({ type: 'stopped', tries, opened });
    tries = 0;
});
document.addEventListener('contextmenu', async (event) => {
    event.preventDefault();
    const first = await outcome(menu.popup());
    const second = await outcome(menu.popup());
    report({ type: 'context', first, second });
});
report({ type: 'ready' });`);

const NOT_ACTIVE = 'menu error: a context menu opens only while its window is active';
const NO_PRESS = 'menu error: a context menu opens only in answer to a mouse button or key ' +
    'press in its window, within 5 seconds of it and once per press';

// A menu bar of many items and icons of extreme shapes.
const SIZES_PAGE = page('Sizes', `
const wide = await outcome(B.menu.IconMenuItem.new({ text: 'wide',
    icon: { rgba: bytes(4096, 1), width: 4096, height: 1 } }));
const tall = await outcome(B.menu.Menu.new({ items: [{ text: 'tall',
    icon: { rgba: bytes(1, 2100), width: 1, height: 2100 } }] }));
// The widest and the tallest image taken, fitted into the icon box.
const line = await B.menu.IconMenuItem.new({ text: 'line',
    icon: { rgba: bytes(1024, 1), width: 1024, height: 1 } });
const column = await B.menu.IconMenuItem.new({ text: 'column',
    icon: { rgba: bytes(1, 1024), width: 1, height: 1024 } });
const bar = await B.menu.Menu.new({ items: [line, { text: 'More', items: [column] }] });
const before = { width: window.innerWidth, height: window.innerHeight };
await bar.setAsWindowMenu();
while (window.innerHeight >= before.height) {
    await new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
}
const items = Array.from({ length: 1000 }, (_, i) => ({ text: 'Menu ' + i, items: [] }));
const many = await B.menu.Menu.new({ items });
await many.setAsWindowMenu();
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
report({ type: 'sizes', wide, tall, before, after: { width: window.innerWidth },
         name: await B.app.getName() });`);

// Deep chains, a submenu repeated at every level, flat menus of many items.
const PAYLOAD_PAGE = page('Payloads', `
const { Menu, Submenu } = B.menu;
const figures = {};
// A chain far deeper than any window shows, built from the top, one level per append.
const chain = await Menu.new();
let at = chain;
let started = performance.now();
for (let i = 0; i < 500; i++) {
    const next = await Submenu.new({ text: 's' + i });
    await at.append(next);
    at = next;
}
await at.append({ id: 'bottom', text: 'bottom' });
figures.chainBuildMs = performance.now() - started;
started = performance.now();
const bottom = await chain.get('bottom');
figures.chainGetMs = performance.now() - started;
const chainShown = await outcome(chain.setAsWindowMenu());

// The same submenu twice at each of 28 levels.
const dag = await Menu.new();
at = dag;
for (let i = 0; i < 28; i++) {
    const next = await Submenu.new({ text: 'd' + i });
    await at.append([next, next]);
    at = next;
}
await at.append({ id: 'leaf', text: 'leaf' });
started = performance.now();
const missing = await dag.get('nobody');
const leaf = await dag.get('leaf');
figures.dagGetMs = performance.now() - started;
const dagShown = await outcome(dag.setAsWindowMenu());
const dagApp = await outcome(dag.setAsAppMenu());

// A flat submenu: past the bound refused, below it shown.
const text = (i) => ({ text: 'item ' + i });
const tooMany = await Submenu.new({ text: 'Too many' });
const tooManyAppend = await outcome(tooMany.append(Array.from({ length: 10000 }, (_, i) => text(i))));
const tooManyCount = (await tooMany.items()).length;
const flat = await Submenu.new({ text: 'Flat' });
await flat.append(Array.from({ length: 4000 }, (_, i) => text(i)));
const bar = await Menu.new({ items: [flat] });
started = performance.now();
const flatShown = await outcome(bar.setAsWindowMenu());
figures.flatShowMs = performance.now() - started;
report({ type: 'payloads', figures, bottom: bottom && bottom.id, chainShown,
         missing, leaf: leaf && leaf.id, dagShown, dagApp, tooManyAppend, tooManyCount,
         flatShown, name: await B.app.getName() });`);

// Ids and About texts of many megabytes.
const TEXT_PAGE = page('Texts', `
const huge = 'i'.repeat(40 * 1024 * 1024);
const idRefused = await outcome(B.menu.MenuItem.new({ id: huge, text: 'x', action: () => {} }));
const payloadId = await outcome(B.menu.Menu.new({ items: [{ id: huge.slice(0, 1025), text: 'x' }] }));
const longest = await outcome(B.menu.MenuItem.new({ id: huge.slice(0, 1024), text: 'x' }));
const about = await B.menu.Menu.new({ items: [{ item: { About: {
    name: 'Big', comments: 'c'.repeat(20 * 1024 * 1024),
    authors: Array.from({ length: 100000 }, (_, i) => 'author ' + i) } } }] });
document.addEventListener('mousedown', (event) => { if (event.button === 2) event.preventDefault(); });
document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    about.popup();
});
let count = 0;
setInterval(async () => {
    report({ type: 'alive', count: count++, now: Date.now(), name: await B.app.getName() });
}, 100);
report({ type: 'texts', idRefused, payloadId, longest: longest.value && longest.value.id.length });
report({ type: 'ready' });`);

describe('hostile menus', { skip }, () => {
    test('a context menu opens only for the user\'s own press in the active window', {
        timeout: 90000,
    }, async () => {
        await suite.withMappedWindows(GRAB_PAGE, async ({ client, window, maps }) => {
            const other = await otherProgram();
            try {
                // Keys typed into the other program while the page tries its menus reach it.
                await xdotool('windowactivate', '--sync', other.hex);
                const refusedInactive = client.until(suite.service.nextReport(
                    (data) => data.type === 'refused' && data.text === NOT_ACTIVE));
                const typed = 'thequickbrownfoxjumpsoverthelazydog';
                await xdotool('type', '--delay', '60', typed);
                await until(() => other.pressed.join('') === typed,
                    `the other program getting "${typed}" (it got "${other.pressed.join('')}")`);
                await refusedInactive;

                // Active again, but without a press, the menus are still refused.
                const refusedNoPress = client.until(suite.service.nextReport(
                    (data) => data.type === 'refused' && data.text === NO_PRESS));
                await xdotool('windowactivate', '--sync', String(window.id));
                await refusedNoPress;
                await xdotool('mousemove', '--window', String(window.id), '700', '500');
                const stopped = await next(client, 'stopped');
                assert.equal(stopped.opened, 0);
                assert.ok(stopped.tries > 20, `only ${stopped.tries} tries`);
                assert.equal(suite.service.reports.filter((r) => r.data?.type === 'stolen').length, 0);

                // The user's right click opens one menu; another for the same press is refused
                // (while the first holds the keyboard, the window is not the active one).
                await xdotool('mousemove', '--window', String(window.id), '200', '200');
                await xdotool('click', '3');
                const context = await next(client, 'context');
                assert.deepEqual(context.first, { value: null });
                assert.ok([NO_PRESS, NOT_ACTIVE].includes(context.second.error),
                    JSON.stringify(context.second));
                const menu = await client.until(maps.nextPopupMenu(client.pid));
                await xdotool('key', 'Escape');
                await client.until(maps.unmapped(menu.id));

                // No grab is left behind: the other program gets the keyboard again.
                other.pressed.length = 0;
                await xdotool('windowactivate', '--sync', other.hex);
                await xdotool('type', '--delay', '60', 'after');
                await until(() => other.pressed.join('') === 'after', 'the keys after the menu');
            } finally {
                other.stop();
            }
            assert.equal((await client.closeAndWait()).code, 0);
        });
    });

    test('deep chains, repeated submenus and flat menus are refused or shown in bounded time', {
        timeout: 180000,
    }, async (t) => {
        suite.reset({ '/app': PAYLOAD_PAGE });
        const client = suite.launch();
        await client.until(client.window());
        const result = await next(client, 'payloads');
        t.diagnostic(`figures (ms): ${JSON.stringify(result.figures)}`);
        const tooMany = 'menu error: a menu may show at most 4096 items, a submenu counted each ' +
            'time it appears; this one shows more';
        assert.equal(result.bottom, 'bottom');
        assert.deepEqual(result.chainShown, { error: 'menu error: a menu may nest at most 64 ' +
            'levels of items; this one nests deeper' });
        assert.equal(result.missing, null);
        assert.equal(result.leaf, 'leaf');
        assert.deepEqual(result.dagShown, { error: tooMany });
        assert.deepEqual(result.dagApp, { error: tooMany });
        assert.deepEqual(result.tooManyAppend, { error: tooMany });
        assert.equal(result.tooManyCount, 4096);
        assert.deepEqual(result.flatShown, { value: null });
        assert.equal(result.name, 'ZVK Veltrum');
        assert.equal((await client.closeAndWait()).code, 0);
    });

    test('icons fit their box, extreme ones are refused, and a wide bar keeps the window\'s size', {
        timeout: 60000,
    }, async () => {
        suite.reset({ '/app': SIZES_PAGE });
        const client = suite.launch();
        const window = await client.until(client.window());
        const before = await window.clientSize();
        const sizes = await next(client, 'sizes');
        assert.deepEqual(sizes.wide, { error: 'menu error: an icon may be at most 1024x1024 ' +
            'pixels; this one is 4096x1' });
        assert.deepEqual(sizes.tall, { error: 'menu error: an icon may be at most 1024x1024 ' +
            'pixels; this one is 1x2100' });
        assert.equal(sizes.after.width, sizes.before.width);
        assert.deepEqual(await window.clientSize(), before);
        assert.equal(sizes.name, 'ZVK Veltrum');
        assert.equal((await client.closeAndWait()).code, 0);
    });

    test('ids and About texts of many megabytes are refused or cut short', {
        timeout: 90000,
    }, async () => {
        await suite.withMappedWindows(TEXT_PAGE, async ({ client, window, maps }) => {
            const texts = await next(client, 'texts');
            const tooLong = { error: 'menu error: a menu id may be at most 1024 bytes long' };
            assert.deepEqual(texts.idRefused, tooLong);
            assert.deepEqual(texts.payloadId, tooLong);
            assert.equal(texts.longest, 1024);

            // The About item with 20 MB of comments and 100,000 authors opens its dialog at
            // once, and the page's calls are answered while it is up.
            await xdotool('mousemove', '--window', String(window.id), '300', '300');
            await xdotool('click', '3');
            const menu = await client.until(maps.nextPopupMenu(client.pid));
            await xdotool('key', '--delay', '50', 'Down', 'Return');
            await client.until(maps.unmapped(menu.id));
            const dialog = await client.until(suite.display.findWindow(
                { pid: client.pid, title: 'About Big' }));
            const seen = Date.now();
            await client.until(suite.service.nextReport((data) => data.type === 'alive' &&
                data.now > seen));
            await xdotool('windowactivate', '--sync', dialog.hex);
            await xdotool('key', 'Return');
            await client.until(dialog.gone());
            await client.kill();
        });
    });

    test('the loss of the display ends the client through the fatal line', {
        timeout: 60000,
    }, async () => {
        const display = await Display.start();
        let stopped = false;
        try {
            suite.reset({ '/app': page('Display', "report({ type: 'ready' });") });
            const client = suite.launch({ env: { DISPLAY: display.name } });
            await next(client, 'ready');
            display.stop();
            stopped = true;
            const { code, stderr } = await client.exited;
            assert.equal(code, 101, stderr);
            assert.match(stderr, /^unrecoverable error: lost the connection to the X server$/m);
        } finally {
            if (!stopped) display.stop();
        }
    });
});
