// Events and channels in the real engine, beside the bare engine's nearest round trips.
//
// Run by hand (it is not a test and asserts nothing about speed), on a client built with the
// test-only channel command for the port of this run:
//
//   cmake -S . -B build/test -G Ninja -DVELTRUM_FRONTEND_HOST=localhost:47841 \
//       -DVELTRUM_TEST_COMMANDS=ON -DVELTRUM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/test --target veltrum veltrum_bare_roundtrip
//   node bench/events/run.mjs --client build/test/veltrum --port 47841 \
//       --bare build/test/bench/roundtrip/veltrum_bare_roundtrip
//
// The cases, each timed in the page:
//   emit to N listeners   one __BRIDGE__.event.emit in a page with N listeners of the name
//                         (N = 1, 100), from the call until the last listener ran; small emits
//                         are timed in batches. It is a scheme round trip plus one evaluated
//                         script, so it stands beside the bare "small, scheme" and "small,
//                         message" round trips.
//   channel, small JSON   the test command sends --messages JSON messages { n } through one
//                         channel; messages per second until the page has all of them, beside
//                         the bare small round trips (one message each).
//   channel, 1 MiB raw    the test command sends --raw-messages raw messages of 1 MiB; MiB per
//                         second, beside the bare "1 MiB down, message (store and notify)",
//                         which is the same road for one block (script, then fetch).
//
// Options: --client, --bare, --port (the client's service port, default 47841), --samples N
// (default 7; the median is shown), --messages N (default 2000), --raw-messages N (default 32).
// The bare figures come from bench/roundtrip/run.mjs --only bare, run on the next port.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { startSuite, scenarioPage } from '../../tests/e2e/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
    options: {
        client: { type: 'string' },
        bare: { type: 'string' },
        port: { type: 'string', default: '47841' },
        samples: { type: 'string', default: '7' },
        messages: { type: 'string', default: '2000' },
        'raw-messages': { type: 'string', default: '32' },
    },
});
if (!options.client) {
    console.error('--client is required (see the comment at the top)');
    process.exit(2);
}
const port = Number(options.port);
const samples = Number(options.samples);
const messages = Number(options.messages);
const rawMessages = Number(options['raw-messages']);
const MiB = 1 << 20;

const PAGE = `
const E = __BRIDGE__.event;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function emitCase(n, batch) {
    let count = 0;
    let done = null;
    for (let i = 0; i < n; i += 1) {
        await E.listen('bench' + n, () => { count += 1; if (count === n) done(); });
    }
    const once = () => new Promise((resolve) => { count = 0; done = resolve; E.emit('bench' + n, { i: 1 }); });
    for (let i = 0; i < 20; i += 1) await once();
    const times = [];
    for (let s = 0; s < ${samples}; s += 1) {
        const start = performance.now();
        for (let b = 0; b < batch; b += 1) await once();
        times.push((performance.now() - start) / batch);
    }
    return median(times);
}

async function channelCase(json, raw, rawSize) {
    let received = 0;
    let done = null;
    const all = new Promise((resolve) => { done = resolve; });
    const channel = new __BRIDGE__.core.Channel();
    channel.onmessage = () => { received += 1; if (received === json + raw) done(); };
    const start = performance.now();
    await __BRIDGE__.core.invoke('plugin:test|channel', { handler: channel, json, raw, rawSize });
    await all;
    return performance.now() - start;
}

(async () => {
    const figures = {};
    figures.emit1 = await emitCase(1, 20);
    figures.emit100 = await emitCase(100, 20);
    await channelCase(100, 1, ${MiB});
    const small = [];
    const large = [];
    for (let s = 0; s < ${samples}; s += 1) {
        small.push(${messages} / (await channelCase(${messages}, 0, 0) / 1000));
        large.push(${rawMessages} / (await channelCase(0, ${rawMessages}, ${MiB}) / 1000));
    }
    figures.channelSmall = median(small);
    figures.channelRaw = median(large);
    report({ type: 'figures', figures });
})().catch((error) => report({ type: 'figures', error: String(error && error.stack || error) }));
`;

async function ours() {
    const suite = await startSuite({ port });
    try {
        suite.reset({ '/app': scenarioPage({ script: PAGE }) });
        const client = suite.launch({ binary: options.client });
        const { data } = await client.until(
            suite.service.nextReport({ type: 'figures' }, { guardMs: 600_000 }));
        await client.kill();
        if (data.error) throw new Error(data.error);
        return data.figures;
    } finally {
        await suite.close();
    }
}

async function bare() {
    if (!options.bare) return null;
    const folder = mkdtempSync(join(tmpdir(), 'veltrum-events-bench-'));
    const json = join(folder, 'bare.json');
    try {
        const child = spawn(process.execPath, [join(here, '../roundtrip/run.mjs'), '--only', 'bare',
            '--bare', options.bare, '--port', String(port + 1), '--json', json],
        { stdio: ['ignore', 'ignore', 'inherit'] });
        const code = await new Promise((resolve) => child.once('close', resolve));
        if (code !== 0) throw new Error(`the bare round trips ended with ${code}`);
        return JSON.parse(readFileSync(json, 'utf8')).figures.bare;
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
}

const figures = await ours();
const baseline = await bare();
const ms = (entry) => (entry?.median !== undefined ? entry.median : null);
const fixed = (value, digits = 3) => (value === null || value === undefined ? '-' : value.toFixed(digits));
const smallScheme = ms(baseline?.['small, scheme']);
const smallMessage = ms(baseline?.['small, message']);
const rawDown = ms(baseline?.['1 MiB down, message (store and notify)']);
const rows = [
    ['emit to 1 listener', `${fixed(figures.emit1)} ms`,
        `small scheme ${fixed(smallScheme)} ms, small message ${fixed(smallMessage)} ms`],
    ['emit to 100 listeners', `${fixed(figures.emit100)} ms`,
        `small scheme ${fixed(smallScheme)} ms, small message ${fixed(smallMessage)} ms`],
    ['channel, small JSON', `${fixed(figures.channelSmall, 0)} messages/s`,
        `small scheme ${smallScheme ? fixed(1000 / smallScheme, 0) : '-'} calls/s, ` +
        `small message ${smallMessage ? fixed(1000 / smallMessage, 0) : '-'} calls/s`],
    ['channel, 1 MiB raw', `${fixed(figures.channelRaw * 1, 1)} MiB/s`,
        `1 MiB down by store and notify ${rawDown ? fixed(1000 / rawDown, 1) : '-'} MiB/s`],
];
const widths = [0, 1, 2].map((i) => Math.max(...rows.map((row) => row[i].length)));
for (const row of rows) console.log(row.map((cell, i) => cell.padEnd(widths[i])).join('   '));
