// Files dropped on the client from another program: a tiny GTK drag source
// (tests/tools/drag_source.cpp) offers a file as text/uri-list, xdotool drags it onto the
// client's window under Xvfb, and the page gets the drag events with the file's path and a
// position in its client area, but no HTML drag event, and the engine opens nothing.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startSuite, clientMissing, scenarioPage, runTool } from './harness.mjs';

const dragSource = process.env.VELTRUM_DRAG_SOURCE;
const skip = clientMissing() ||
    (dragSource ? false : 'VELTRUM_DRAG_SOURCE is not set (run through ctest or ./test.sh)');

let suite;
let folder;
before(async () => {
    if (skip) return;
    suite = await startSuite();
    folder = mkdtempSync(join(tmpdir(), 'veltrum-drop-'));
});
after(() => {
    suite?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
});

function tool(command, args) {
    return runTool(command, args, { env: suite.display.env });
}

async function xdotool(...args) {
    const { code, stderr } = await tool('xdotool', args.map(String));
    assert.equal(code, 0, `xdotool ${args.join(' ')}: ${stderr}`);
}

// The absolute position and size of a window's own area.
async function geometry(window) {
    const { stdout } = await tool('xwininfo', ['-id', window.hex]);
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
    return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'),
        width: number('Width'), height: number('Height') };
}

async function nextReport(client, type) {
    const { data } = await client.until(suite.service.nextReport((report) =>
        report.type === type || report.type === 'page-error'));
    assert.equal(data.type, type, data.message);
    return data;
}

const PAGE = `
const html = [];
for (const type of ['dragenter', 'dragover', 'drop']) {
    // A page that wants drops says so by preventing the default; it still must see none of these.
    document.addEventListener(type, (event) => { html.push(type); event.preventDefault(); });
}
const E = __BRIDGE__.event;
const point = (position) => ({ x: position.x, y: position.y });
// Every drag event in order, with its position where it has one.
const log = [];
__BRIDGE__.window.getCurrentWindow().onDragDropEvent(({ payload }) => {
    log.push(payload.position ? [payload.type, point(payload.position)] : [payload.type]);
    if (payload.type === 'enter') {
        report({ type: 'drag-enter', paths: payload.paths, position: point(payload.position) });
    } else if (payload.type === 'drop') {
        // Once a later emit has come back, anything the engine did with the drop has happened.
        // A leave that the toolkit announced with the drop would have come by then too.
        E.listen('marker', () => report({ type: 'drag-drop', paths: payload.paths,
            position: point(payload.position), html, href: location.href, log: log.slice() }))
            .then(() => E.emit('marker'));
    } else if (payload.type === 'leave') {
        report({ type: 'drag-leave' });
    }
}).then(() => report({ type: 'ready' }),
    (error) => report({ type: 'page-error', message: String(error) }));
`;

// Starts the client and the drag source, places them side by side and presses on the source,
// moving past the toolkit's drag threshold; `body` drags on from there.
async function withDrag(file, body) {
    suite.reset({ '/app': scenarioPage({ script: PAGE }) });
    const client = suite.launch();
    await nextReport(client, 'ready');
    const window = await client.window();

    const source = suite.display.spawn(dragSource, [file], ['ignore', 'ignore', 'pipe']);
    source.stderr.resume();
    try {
        const sourceWindow = await suite.display.findWindow({ title: 'veltrum drag source' });
        await xdotool('windowmove', '--sync', window.hex, 0, 0);
        await xdotool('windowmove', '--sync', sourceWindow.hex, 1000, 100);
        const target = await geometry(window);
        const from = await geometry(sourceWindow);
        const startX = from.x + 100;
        const startY = from.y + 100;
        await xdotool('mousemove', '--sync', startX, startY);
        await xdotool('mousedown', 1);
        for (let step = 1; step <= 4; step += 1) {
            await xdotool('mousemove', '--sync', startX - 10 * step, startY + 5 * step);
        }
        await body({ client, target, outside: { x: startX - 40, y: startY + 20 } });
    } finally {
        source.kill();
    }
    assert.equal((await client.closeAndWait()).code, 0);
}

test('a file dropped from another program gives the page drag-enter and drag-drop with its path', { skip }, async () => {
    const file = join(folder, 'dropped file.txt');
    writeFileSync(file, 'dropped');
    await withDrag(file, async ({ client, target }) => {
        await xdotool('mousemove', '--sync', target.x + 400, target.y + 300);
        await xdotool('mousemove', '--sync', target.x + 410, target.y + 310);
        const enter = await nextReport(client, 'drag-enter');
        assert.deepEqual(enter.paths, [file]);

        await xdotool('mousemove', '--sync', target.x + 420, target.y + 315);
        await xdotool('mouseup', 1);
        const drop = await nextReport(client, 'drag-drop');
        assert.deepEqual(drop.paths, [file]);
        // Physical pixels from the client area's corner; the scale factor is 1 under Xvfb.
        assert.deepEqual(drop.position, { x: 420, y: 315 });
        assert.deepEqual(drop.html, []);
        assert.match(drop.href, /\/app\?desktopVersion=4$/);
    });
});

test('a drag that leaves and comes back gives over and leave events, and no leave after its drop', { skip }, async () => {
    const file = join(folder, 'wandering.txt');
    writeFileSync(file, 'wandering');
    await withDrag(file, async ({ client, target, outside }) => {
        await xdotool('mousemove', '--sync', target.x + 100, target.y + 100);
        await xdotool('mousemove', '--sync', target.x + 110, target.y + 105);
        await nextReport(client, 'drag-enter');
        await xdotool('mousemove', '--sync', target.x + 120, target.y + 110);
        await xdotool('mousemove', '--sync', outside.x, outside.y);
        await nextReport(client, 'drag-leave');
        await xdotool('mousemove', '--sync', target.x + 200, target.y + 150);
        await xdotool('mousemove', '--sync', target.x + 210, target.y + 155);
        await nextReport(client, 'drag-enter');
        await xdotool('mouseup', 1);
        const { log } = await nextReport(client, 'drag-drop');
        // enter, over..., leave, enter, over..., drop, and nothing after the drop.
        const types = log.map(([type]) => type);
        const runs = types.filter((type, i) => type !== types[i - 1]);
        assert.deepEqual(runs, ['enter', 'over', 'leave', 'enter', 'over', 'drop'], JSON.stringify(log));
        const overs = log.filter(([type]) => type === 'over').map(([, position]) => position);
        assert.ok(overs.some(({ x, y }) => x === 120 && y === 110), JSON.stringify(overs));
        assert.deepEqual(log.at(-1), ['drop', { x: 210, y: 155 }]);
    });
});
