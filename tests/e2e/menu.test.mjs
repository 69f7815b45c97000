// Native menus in the real engine: a menu bar above the page, an accelerator pressed through the
// X server choosing its item (also while the page has the keyboard focus), context menus
// chosen with the keyboard once they are on screen, and the Quit item ending the client with
// exit code 0.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, runTool } from './harness.mjs';

const skip = clientMissing();
const noTestCommands = skip ||
    (process.env.VELTRUM_TEST_COMMANDS ? false : 'the client was built without VELTRUM_TEST_COMMANDS');

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

async function xdotool(args) {
    const { code, stderr } = await runTool('xdotool', args, { env: suite.display.env });
    if (code !== 0) throw new Error(`xdotool failed: ${stderr}`);
}

// Keys pressed into the client's window.
async function keys(window, ...names) {
    await xdotool(['windowactivate', '--sync', String(window.id)]);
    await xdotool(['key', '--clearmodifiers', '--delay', '50', ...names]);
}

// Keys for an open menu, which holds the keyboard: activating a window first would close it.
async function menuKeys(...names) {
    await xdotool(['key', '--delay', '50', ...names]);
}

const PAGE = scenarioPage({
    title: 'Menus',
    body: '<input id="field" value="typed">',
    script: `
const B = window.__BRIDGE__;
const { Menu, Submenu, MenuItem, CheckMenuItem, PredefinedMenuItem } = B.menu;
(async () => {
    document.getElementById('field').focus();
    const before = window.innerHeight;
    const first = await Menu.new({ items: [] });
    const save = await MenuItem.new({ id: 'save', text: 'Save', accelerator: 'CmdOrCtrl+Shift+S',
        action: (id) => report({ type: 'chosen', id }) });
    const wrap = await CheckMenuItem.new({ id: 'wrap', text: 'Wrap', checked: false,
        accelerator: 'Ctrl+W', action: async (id) => report({ type: 'chosen', id, checked: await wrap.isChecked() }) });
    const quit = await PredefinedMenuItem.new({ item: 'Quit' });
    const file = await Submenu.new({ text: 'File', items: [save, wrap, quit] });
    const menu = await Menu.new({ items: [file] });
    const none = await first.setAsWindowMenu();
    const previous = await menu.setAsWindowMenu();
    // The bar takes its height from the page once the window has laid it out.
    while (window.innerHeight >= before - 10) {
        await new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
    }
    window.contextMenu = await Menu.new({ items: [
        { id: 'ctx', text: 'Context item', action: (id) => report({ type: 'chosen', id }) }] });
    window.quitMenu = await Menu.new({ items: [{ item: 'Undo' }, quit] });
    report({ type: 'ready', none, previous: previous && [previous.id === first.id, previous.rid !== first.rid],
             before, after: window.innerHeight });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));
document.addEventListener('keydown', (event) => {
    if (event.key === 'F2') window.contextMenu.popup(new B.dpi.LogicalPosition(20, 20));
});
document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    window.quitMenu.popup();
});`,
});

// The application menu: the main window keeps a menu of its own, a window opened later (by the
// test build's open_window) shows the application menu. The later window loads the same page,
// which there only reports its height.
const APP_MENU_PAGE = scenarioPage({
    title: 'App menu',
    script: `
const B = window.__BRIDGE__;
const label = window.__BRIDGE_INTERNALS__.metadata.currentWindow.label;
const { Menu } = B.menu;
const bar = (text) => Menu.new({ items: [{ text, items: [{ text: text + ' item' }] }] });
if (label !== 'main') {
    const tell = () => report({ type: 'later', label, height: window.innerHeight });
    tell();
    addEventListener('resize', tell);
} else {
    (async () => {
        const before = window.innerHeight;
        const own = await bar('Own');
        const app = await bar('App');
        const other = await bar('Other');
        await own.setAsWindowMenu();
        const none = await app.setAsAppMenu();
        await B.core.invoke('plugin:test|open_window', { label: 'later' });
        document.addEventListener('keydown', async (event) => {
            if (event.key !== 'F2') return;
            // What each window showed until now.
            const later = await other.setAsWindowMenu('later');
            const mine = await other.setAsWindowMenu();
            report({ type: 'shown', later: later && later.id === app.id, mine: mine && mine.id === own.id });
        });
        report({ type: 'opened', none, before });
    })().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));
}`,
});

// A page that opens a context menu for each F2 and reports every key it gets; the keys stay
// with the page otherwise, so the web view hands them back to the toolkit when the page is done.
const KEY_MENU_PAGE = scenarioPage({
    title: 'Key menus',
    body: '<input id="field">',
    script: `
const B = window.__BRIDGE__;
document.addEventListener('keydown', (event) => {
    report({ type: 'key', key: event.key });
    if (event.key === 'F2') window.menu.popup(new B.dpi.LogicalPosition(20, 20));
});
(async () => {
    window.menu = await B.menu.Menu.new({ items: [
        { id: 'first', text: 'First', action: (id) => report({ type: 'chosen', id }) },
        { id: 'second', text: 'Second', action: (id) => report({ type: 'chosen', id }) }] });
    document.getElementById('field').focus();
    report({ type: 'ready' });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`,
});

describe('menus', { skip }, () => {
    test('a window menu bar and its accelerators', { timeout: 60000 }, async () => {
        suite.reset({ '/app': PAGE });
        const client = suite.launch();
        const window = await client.until(client.window());
        const { data: ready } = await client.until(suite.service.nextReport({ type: 'ready' }));
        assert.equal(ready.none, null);
        assert.deepEqual(ready.previous, [true, true]);
        assert.ok(ready.after < ready.before && ready.after > ready.before - 60,
            `the page's height went from ${ready.before} to ${ready.after}`);

        await keys(window, 'ctrl+shift+s');
        const { data: save } = await client.until(suite.service.nextReport({ type: 'chosen' }));
        assert.equal(save.id, 'save');

        await keys(window, 'ctrl+w');
        const { data: wrap } = await client.until(suite.service.nextReport({ type: 'chosen' }));
        assert.deepEqual(wrap, { type: 'chosen', id: 'wrap', checked: true });
    });

    test('a context menu and Quit', { timeout: 60000 }, async () => {
        await suite.withMappedWindows(PAGE, async ({ client, window, maps }) => {
            // Chooses with keys from the context menu that the client opens next, once it is on
            // screen (and so holds the keyboard), and waits until it has closed again.
            const choose = async (...names) => {
                const menu = await client.until(maps.nextPopupMenu(client.pid));
                await menuKeys(...names);
                await client.until(maps.unmapped(menu.id));
            };

            // A context menu opened by the page at a position.
            await keys(window, 'F2');
            await choose('Down', 'Return');
            const { data: context } = await client.until(suite.service.nextReport({ type: 'chosen' }));
            assert.equal(context.id, 'ctx');

            // The Quit item (also in the bar's File menu) from a context menu that a right
            // click opens at the cursor; Undo before it does nothing.
            await xdotool(['mousemove', '--window', String(window.id), '200', '200']);
            await xdotool(['click', '3']);
            await choose('Down', 'Return');
            await xdotool(['click', '3']);
            await client.until(maps.nextPopupMenu(client.pid));
            await menuKeys('Down', 'Down', 'Return');
            const { code } = await client.exited;
            assert.equal(code, 0);
        });
    });

    // A key that the page leaves alone may come back from the web view only once the menu that
    // it opened holds the keyboard; whether it does is a race, so this makes many rounds.
    test('every key reaches the page after context menus that keys opened', { timeout: 120000 }, async () => {
        await suite.withMappedWindows(KEY_MENU_PAGE, async ({ client, window, maps }) => {
            await xdotool(['windowactivate', '--sync', String(window.id)]);
            for (let round = 0; round < 12; round++) {
                await xdotool(['key', 'F2']);
                const { data: key } = await client.until(suite.service.nextReport({ type: 'key' }));
                assert.equal(key.key, 'F2', `round ${round}`);
                const menu = await client.until(maps.nextPopupMenu(client.pid));
                await menuKeys('Down', 'Down', 'Return');
                await client.until(maps.unmapped(menu.id));
                const { data: chosen } = await client.until(suite.service.nextReport({ type: 'chosen' }));
                assert.equal(chosen.id, 'second', `round ${round}`);
            }
            await client.closeAndWait();
        });
    });

    test('the application menu shows in a window opened later', {
        timeout: 60000, skip: noTestCommands,
    }, async () => {
        suite.reset({ '/app': APP_MENU_PAGE });
        const client = suite.launch();
        const window = await client.until(client.window());
        const { data: opened } = await client.until(suite.service.nextReport(
            (data) => data.type === 'opened' || data.type === 'page-error'));
        assert.equal(opened.type, 'opened', opened.message);
        assert.equal(opened.none, null);
        // The later window's page loses the bar's height once the window is laid out.
        await client.until(suite.service.nextReport((data) => data.type === 'later' &&
            data.height < opened.before && data.height > opened.before - 60));

        await keys(window, 'F2');
        const { data: shown } = await client.until(suite.service.nextReport({ type: 'shown' }));
        assert.deepEqual(shown, { type: 'shown', later: true, mine: true });
        await client.kill();
    });
});

