// Native menus in the real engine, beside the bare toolkit doing the same.
//
// Run by hand (it is not a test and asserts nothing about speed), on a client built for the
// port of this run, with the benchmarks:
//
//   cmake -S . -B build/test -G Ninja -DVELTRUM_FRONTEND_HOST=localhost:47841 \
//       -DVELTRUM_BUILD_BENCH=ON
//   cmake --build build/test --target veltrum veltrum_bare_menu
//   node bench/menus/run.mjs --client build/test/veltrum --port 47841 \
//       --bare build/test/bench/menus/veltrum_bare_menu
//
// The cases (medians of --samples runs, default 20):
//   new, 1000 items       one Menu.new with 1,000 plain items, timed in the page.
//   append, 1000 calls    Menu.new, then 1,000 append calls of one item each, timed in the page
//                         (a fifth of the samples: each run is 1,000 round trips).
//   show, 1000 items      setAsWindowMenu of a bar whose submenu holds 1,000 items, two such
//                         bars taking turns, so each call builds the widgets; timed in the page
//                         from the call to its answer. Beside it, the bare toolkit building and
//                         showing the same bar in a shown window (bare_menu build).
//   accelerator           from just before xdotool presses Ctrl+Shift+K to the page's action
//                         (its Date.now(), reported to the service), the web view holding the
//                         keyboard focus. Beside it, the same key in a bare toolkit window with
//                         the same accelerator (bare_menu accel, which prints the time of the
//                         choice). Both include starting xdotool.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { parseArgs } from 'node:util';

import { startSuite, scenarioPage, runTool } from '../../tests/e2e/harness.mjs';

const { values: options } = parseArgs({
    options: {
        client: { type: 'string' },
        bare: { type: 'string' },
        port: { type: 'string', default: '47841' },
        samples: { type: 'string', default: '20' },
    },
});
if (!options.client) {
    console.error('--client is required (see the comment at the top)');
    process.exit(2);
}
const port = Number(options.port);
const samples = Number(options.samples);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const PAGE = `
const { Menu } = __BRIDGE__.menu;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const thousand = (prefix) => Array.from({ length: 1000 }, (_, i) => ({ text: prefix + ' ' + i }));

async function timed(runs, body) {
    const times = [];
    for (let s = 0; s < runs; s += 1) {
        const start = performance.now();
        await body();
        times.push(performance.now() - start);
    }
    return median(times);
}

(async () => {
    const figures = {};
    await Menu.new({ items: thousand('warm') });
    figures.newItems = await timed(${samples}, () => Menu.new({ items: thousand('item') }));
    figures.appendCalls = await timed(Math.max(1, Math.round(${samples} / 5)), async () => {
        const menu = await Menu.new();
        for (let i = 0; i < 1000; i += 1) await menu.append({ text: 'item ' + i });
    });
    const bars = [];
    for (const name of ['A', 'B']) {
        bars.push(await Menu.new({ items: [{ text: name, items: thousand(name) }] }));
    }
    let turn = 0;
    figures.show = await timed(${samples}, () => bars[turn++ % 2].setAsWindowMenu());
    const act = await Menu.new({ items: [{ text: 'Bench', items: [{ text: 'Act',
        accelerator: 'Ctrl+Shift+K', action: () => report({ type: 'fired', now: Date.now() }) }] }] });
    await act.setAsWindowMenu();
    report({ type: 'figures', figures });
})().catch((error) => report({ type: 'figures', error: String(error && error.stack || error) }));
`;

async function xdotool(suite, ...args) {
    const { code, stderr } = await runTool('xdotool', args.map(String), { env: suite.display.env });
    if (code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${stderr}`);
}

// Presses Ctrl+Shift+K `samples` times (after three warm-up presses) and answers the median
// of (time of the choice - time before the press); `fired()` answers the choice's time.
async function acceleratorLatency(suite, fired) {
    const latencies = [];
    for (let s = 0; s < samples + 3; s += 1) {
        const start = Date.now();
        await xdotool(suite, 'key', 'ctrl+shift+k');
        const at = await fired();
        if (s >= 3) latencies.push(at - start);
    }
    return median(latencies);
}

async function ours() {
    const suite = await startSuite({ port });
    try {
        suite.reset({ '/app': scenarioPage({ script: PAGE }) });
        const client = suite.launch({ binary: options.client });
        const window = await client.until(client.window());
        const { data } = await client.until(
            suite.service.nextReport({ type: 'figures' }, { guardMs: 600_000 }));
        if (data.error) throw new Error(data.error);
        await xdotool(suite, 'windowactivate', '--sync', window.id);
        data.figures.accelerator = await acceleratorLatency(suite, async () => {
            const { data: fired } = await client.until(suite.service.nextReport({ type: 'fired' }));
            return fired.now;
        });
        await client.kill();
        return data.figures;
    } finally {
        await suite.close();
    }
}

async function bare() {
    if (!options.bare) return null;
    const suite = await startSuite({ port: 0 });
    try {
        const figures = {};
        // The accelerator first: window ids are handed out again once a program has ended.
        const program = suite.display.spawn(options.bare, ['accel'], ['ignore', 'pipe', 'inherit']);
        const lines = createInterface({ input: program.stdout });
        // Choices and waiters are queued both ways: a choice may be printed before xdotool ends.
        const chosen = [];
        const waiting = [];
        lines.on('line', (line) => {
            const match = /^activated (\d+)$/.exec(line);
            if (!match) return;
            if (waiting.length > 0) waiting.shift()(Number(match[1]));
            else chosen.push(Number(match[1]));
        });
        const window = await suite.display.findWindow({ title: 'bare menu' });
        await xdotool(suite, 'windowactivate', '--sync', window.id);
        figures.accelerator = await acceleratorLatency(suite,
            () => (chosen.length > 0 ? chosen.shift() : new Promise((resolve) => waiting.push(resolve))));
        program.kill('SIGTERM');

        const builder = suite.display.spawn(options.bare, ['build', '1000', String(samples)],
            ['ignore', 'pipe', 'inherit']);
        let output = '';
        builder.stdout.setEncoding('utf8').on('data', (text) => { output += text; });
        await new Promise((resolve) => builder.once('close', resolve));
        figures.show = Number(/build ([\d.]+)/.exec(output)?.[1]);
        return figures;
    } finally {
        await suite.close();
    }
}

const figures = await ours();
const baseline = await bare();
const fixed = (value, digits = 2) => (value === null || value === undefined || Number.isNaN(value)
    ? '-' : value.toFixed(digits));
const rows = [
    ['new, 1000 items', `${fixed(figures.newItems)} ms`, ''],
    ['append, 1000 calls', `${fixed(figures.appendCalls)} ms`, ''],
    ['show, 1000 items', `${fixed(figures.show)} ms`, `bare toolkit ${fixed(baseline?.show)} ms`],
    ['accelerator to action', `${fixed(figures.accelerator, 0)} ms`,
        `bare toolkit ${fixed(baseline?.accelerator, 0)} ms`],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((row) => row[i].length)));
for (const row of rows) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join('   '));
