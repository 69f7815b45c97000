// What the predefined menu items do in the real engine: Copy, Cut, Paste and Select All act on
// the page's focused text field through the real clipboard, and About shows a modal dialog
// while the event loop keeps running. The items are chosen from context menus that a right
// click opens, with the keyboard, once the menu is on screen.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, runTool } from './harness.mjs';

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

// Chooses the item `index` (from 0) of the context menu that the client opens next, and waits
// until the menu has closed: a click sent while it is still on screen would go to the menu.
async function choose(client, maps, index) {
    const menu = await client.until(maps.nextPopupMenu(client.pid));
    await tool('xdotool', ['key', '--delay', '50', ...Array(index + 1).fill('Down'), 'Return']);
    await client.until(maps.unmapped(menu.id));
}

// The page opens `window.contextItems` as a context menu on a right click; the press keeps
// the focus and the selection where they are.
const CONTEXT = `
document.addEventListener('mousedown', (event) => { if (event.button === 2) event.preventDefault(); });
document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    window.contextItems.popup();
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

describe('predefined menu items', { skip }, () => {
    test('Copy, Paste, Select All and Cut act on the focused field through the clipboard', {
        timeout: 60000,
    }, async () => {
        await suite.withMappedWindows(CLIPBOARD_PAGE, async ({ client, window, maps }) => {
            await rightClick(window);
            await choose(client, maps, 0);
            await client.until(suite.service.nextReport({ type: 'copied' }));
            assert.equal(await tool('xclip', ['-selection', 'clipboard', '-o']), 'copy me');

            await rightClick(window);
            await choose(client, maps, 2);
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
