// What the predefined menu items do in the real engine: Copy, Cut, Paste and Select All press
// their keys on the page's focused text field (the page sees the keystroke, the engine acts on
// it through the real clipboard), About shows a modal dialog while the event loop keeps
// running, Close Window asks the window to close (a close-requested listener holds it),
// Minimize, Maximize and Hide act on the window. The items are chosen from context menus that a
// right click opens, with the keyboard, once the menu is on screen. And where a context menu
// opens for a position in logical and in physical pixels.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, runTool, Window } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

async function tool(command, args) {
    const result = await runTool(command, args, { env: suite.display.env });
    if (result.code !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}`);
    return result.stdout;
}

// A right click on the page at a point where nothing takes the focus; the page opens its
// context menu there.
async function rightClick(window) {
    await tool('xdotool', ['mousemove', '--window', String(window.id), '400', '300']);
    await tool('xdotool', ['click', '3']);
}

// The next popup menu of the client, or a failure with the reason when the page's menu was
// refused. Once the menu is on screen the refusal's waiter is withdrawn: left waiting, it would
// take the report of a later refusal away from the call that waits for it.
async function opened(maps, client) {
    const done = new AbortController();
    // The menu's own guard fails first, with the windows that were mapped instead.
    const refused = suite.service.nextReport({ type: 'popup-error' },
        { signal: done.signal, guardMs: 45_000 })
        .then(({ data }) => { throw new Error(`the context menu was refused: ${data.message}`); });
    refused.catch(() => {});
    try {
        return await Promise.race([maps.nextPopupMenu(client.pid), refused]);
    } finally {
        done.abort();
    }
}

// Chooses the item `index` (from 0) of the context menu that the client opens next, and waits
// until the menu has closed: a click sent while it is still on screen would go to the menu.
async function choose(client, maps, index) {
    const menu = await client.until(opened(maps, client));
    await tool('xdotool', ['key', '--delay', '50', ...Array(index + 1).fill('Down'), 'Return']);
    await client.until(maps.unmapped(menu.id));
}

// The page opens `window.contextItems` as a context menu on a right click; the press keeps
// the focus and the selection where they are.
const CONTEXT = `
document.addEventListener('mousedown', (event) => { if (event.button === 2) event.preventDefault(); });
document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    window.contextItems.popup().catch((error) => report({ type: 'popup-error', message: String(error) }));
});`;

const CLIPBOARD_PAGE = scenarioPage({
    title: 'Clipboard',
    body: '<input id="source" value="copy me"> <input id="target" value="">',
    script: `${CONTEXT}
const { Menu } = window.__BRIDGE__.menu;
const source = document.getElementById('source');
const target = document.getElementById('target');
// Once the copy is done, the next items act on the second field.
source.addEventListener('copy', () => setTimeout(() => {
    target.focus();
    report({ type: 'copied' });
}, 0));
target.addEventListener('input', (event) =>
    report({ type: 'input', inputType: event.inputType, value: target.value }));
// The keystrokes of the items reach the page as keys.
document.addEventListener('keydown', (event) => {
    if (event.ctrlKey && event.key !== 'Control') {
        report({ type: 'key', key: event.key, code: event.code, trusted: event.isTrusted });
    }
});
(async () => {
    window.contextItems = await Menu.new({ items: [
        { item: 'Copy' }, { item: 'Cut' }, { item: 'Paste' }, { item: 'SelectAll' }] });
    source.focus();
    source.select();
    report({ type: 'ready' });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
});

const ABOUT = { name: 'Veltrum Test', version: '1.2.3', authors: ['Ann', 'Bo'], license: 'MIT',
    website: 'https://example.org' };

const ABOUT_PAGE = scenarioPage({
    title: 'About',
    script: `${CONTEXT}
const B = window.__BRIDGE__;
(async () => {
    window.contextItems = await B.menu.Menu.new({ items: [{ item: { About: ${JSON.stringify(ABOUT)} } }] });
    // While the dialog is up, the page goes on calling the native side and reporting.
    let count = 0;
    setInterval(async () => {
        report({ type: 'alive', count: count++, now: Date.now(), name: await B.app.getName() });
    }, 100);
    report({ type: 'ready' });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
});

// The window items, with a close-requested listener that F4 takes away again.
const WINDOW_PAGE = scenarioPage({
    title: 'Window items',
    script: `${CONTEXT}
const B = window.__BRIDGE__;
(async () => {
    const stop = await B.window.getCurrentWindow().onCloseRequested(() => report({ type: 'close-requested' }));
    document.addEventListener('keydown', async (event) => {
        if (event.key !== 'F4') return;
        await stop();
        report({ type: 'released' });
    });
    window.contextItems = await B.menu.Menu.new({ items: [
        { item: 'CloseWindow' }, { item: 'Minimize' }, { item: 'Maximize' }, { item: 'Hide' }] });
    report({ type: 'ready' });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
});

// Context menus at a position: F2 opens one at 40, 30 logical pixels, F3 at 40, 30 physical.
const POSITION_PAGE = scenarioPage({
    title: 'Positions',
    script: `
const B = window.__BRIDGE__;
document.addEventListener('keydown', (event) => {
    const failed = (error) => report({ type: 'popup-error', message: String(error) });
    if (event.key === 'F2') window.menu.popup(new B.dpi.LogicalPosition(40, 30)).catch(failed);
    if (event.key === 'F3') window.menu.popup(new B.dpi.PhysicalPosition(40, 30)).catch(failed);
});
(async () => {
    window.menu = await B.menu.Menu.new({ items: [{ text: 'Here' }] });
    report({ type: 'ready', ratio: window.devicePixelRatio });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
});

describe('predefined menu items', { skip }, () => {
    test('Close Window asks the window to close: a listener holds it, without one it closes', {
        timeout: 60000,
    }, async () => {
        await suite.withMappedWindows(WINDOW_PAGE, async ({ client, window, maps }) => {
            await rightClick(window);
            await choose(client, maps, 0);
            await client.until(suite.service.nextReport({ type: 'close-requested' }));
            assert.equal(await window.exists(), true);

            await tool('xdotool', ['key', 'F4']);
            await client.until(suite.service.nextReport({ type: 'released' }));
            await rightClick(window);
            await choose(client, maps, 0);
            await client.until(window.gone());
            assert.equal((await client.exited).code, 0);
        });
    });

    test('Minimize, Maximize and Hide act on the window that shows the menu', {
        timeout: 60000,
    }, async () => {
        await suite.withMappedWindows(WINDOW_PAGE, async ({ client, window, maps }) => {
            await rightClick(window);
            await choose(client, maps, 1);
            await client.until(window.statesUntil((states) => states.includes('HIDDEN')));

            await tool('xdotool', ['windowactivate', '--sync', window.hex]);
            await client.until(window.statesUntil((states) => !states.includes('HIDDEN')));
            await rightClick(window);
            await choose(client, maps, 2);
            await client.until(window.statesUntil((states) =>
                states.includes('MAXIMIZED_VERT') && states.includes('MAXIMIZED_HORZ')));

            await rightClick(window);
            await choose(client, maps, 3);
            // Hidden, the window leaves the window manager's list; the client goes on.
            await client.until(window.gone());
            assert.equal(client.ended, false);
            await client.kill();
        });
    });

    test('a context menu opens at a logical and at a physical position of the client area', {
        timeout: 60000,
    }, async () => {
        suite.reset({ '/app': POSITION_PAGE });
        const maps = suite.display.watchMaps();
        try {
            const client = suite.launch({ env: { GDK_SCALE: '2' } });
            const window = await client.until(client.window());
            const { data: ready } = await client.until(suite.service.nextReport({ type: 'ready' }));
            assert.equal(ready.ratio, 2);
            await client.until(maps.started);
            const client_area = await window.geometry();
            const openAt = async (key) => {
                await tool('xdotool', ['windowactivate', '--sync', window.hex]);
                await tool('xdotool', ['key', key]);
                const menu = await client.until(opened(maps, client));
                const where = await new Window(suite.display, menu.id).geometry();
                await tool('xdotool', ['key', 'Escape']);
                await client.until(maps.unmapped(menu.id));
                return { x: where.x - client_area.x, y: where.y - client_area.y };
            };
            const logical = await openAt('F2');
            const physical = await openAt('F3');
            // 40, 30 logical pixels are 80, 60 physical ones at scale 2.
            assert.deepEqual({ x: logical.x - physical.x, y: logical.y - physical.y },
                { x: 40, y: 30 });
            assert.ok(Math.abs(physical.x - 40) <= 4 && Math.abs(physical.y - 30) <= 4,
                `the menu opened at ${JSON.stringify(physical)} of the client area`);
            await client.kill();
        } finally {
            maps.stop();
        }
    });

    test('Copy, Paste, Select All and Cut act on the focused field through the clipboard', {
        timeout: 60000,
    }, async () => {
        await suite.withMappedWindows(CLIPBOARD_PAGE, async ({ client, window, maps }) => {
            await rightClick(window);
            await choose(client, maps, 0);
            const { data: key } = await client.until(suite.service.nextReport({ type: 'key' }));
            assert.deepEqual(key, { type: 'key', key: 'c', code: 'KeyC', trusted: true });
            await client.until(suite.service.nextReport({ type: 'copied' }));
            assert.equal(await tool('xclip', ['-selection', 'clipboard', '-o']), 'copy me');

            await rightClick(window);
            await choose(client, maps, 2);
            assert.equal((await client.until(suite.service.nextReport({ type: 'key' }))).data.key, 'v');
            const { data: pasted } = await client.until(suite.service.nextReport({ type: 'input' }));
            assert.deepEqual(pasted, { type: 'input', inputType: 'insertFromPaste', value: 'copy me' });

            await rightClick(window);
            await choose(client, maps, 3);
            await rightClick(window);
            await choose(client, maps, 1);
            const { data: cut } = await client.until(suite.service.nextReport({ type: 'input' }));
            assert.deepEqual(cut, { type: 'input', inputType: 'deleteByCut', value: '' });
            assert.equal(await tool('xclip', ['-selection', 'clipboard', '-o']), 'copy me');
            await client.closeAndWait();
        });
    });

    test('About shows a modal dialog with its lines while the event loop runs', {
        timeout: 60000,
    }, async () => {
        await suite.withMappedWindows(ABOUT_PAGE, async ({ client, window, maps }) => {
            await rightClick(window);
            await choose(client, maps, 0);
            const dialog = await client.until(suite.display.findWindow(
                { pid: client.pid, title: 'About Veltrum Test' }));
            const seen = Date.now();
            const props = await tool('xprop', ['-id', dialog.hex, 'WM_TRANSIENT_FOR', '_NET_WM_STATE']);
            assert.match(props, new RegExp(`WM_TRANSIENT_FOR\\(WINDOW\\): window id # ${window.hex}`));
            assert.match(props, /_NET_WM_STATE_MODAL/);
            // The page still gets answers from the native side while the dialog is up.
            const { data: alive } = await client.until(suite.service.nextReport(
                (data) => data.type === 'alive' && data.now > seen));
            assert.equal(alive.name, 'ZVK Veltrum');

            // Its text, copied from the dialog.
            await tool('xdotool', ['windowactivate', '--sync', dialog.hex]);
            await tool('xdotool', ['key', '--delay', '50', 'Tab', 'ctrl+c']);
            await client.until(waitForClipboard((text) => text.startsWith('Name: ')));
            assert.equal(await tool('xclip', ['-selection', 'clipboard', '-o']),
                'Name: Veltrum Test\nVersion: 1.2.3\nAuthors: Ann, Bo\nLicense: MIT\n' +
                'Website: https://example.org');

            // Return closes it; the client goes on.
            await tool('xdotool', ['key', '--delay', '50', 'shift+Tab', 'Return']);
            await client.until(dialog.gone());
            const after = Date.now();
            await client.until(suite.service.nextReport((data) => data.type === 'alive' && data.now > after));
            await client.closeAndWait();
        });
    });
});

// Resolves once the clipboard's text satisfies `test`. The X server announces no change of a
// selection to tools like xclip, so this asks again every 50 ms, for at most 10 s.
async function waitForClipboard(test) {
    const deadline = Date.now() + 10_000;
    for (;;) {
        const { stdout } = await runTool('xclip', ['-selection', 'clipboard', '-o'],
            { env: suite.display.env });
        if (test(stdout)) return stdout;
        if (Date.now() > deadline) throw new Error(`the clipboard holds ${JSON.stringify(stdout)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}
