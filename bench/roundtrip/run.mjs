// Round trips between page and native side, in the client and in the bare engine, in one run.
//
// Run by hand (it is not a test and asserts nothing about speed):
//
//   cmake -S . -B build -G Ninja -DVELTRUM_BUILD_BENCH=ON -DVELTRUM_BENCH_COMMANDS=ON \
//       -DVELTRUM_FRONTEND_HOST=localhost:8743
//   cmake --build build --target veltrum veltrum_bare_roundtrip
//   node bench/roundtrip/run.mjs --client build/veltrum \
//       --bare build/bench/roundtrip/veltrum_bare_roundtrip --raw-cmd 'plugin:bench|bytes'
//
// VELTRUM_BENCH_COMMANDS adds the benchmark-only command plugin:bench|bytes, which answers
// { size } with that many raw bytes; no shipped command answers a large raw value. Without it
// (and without --raw-cmd) the client's "1 MiB down" cases are skipped.
//
// The cases. Each times, in the page, one call from its start until the page holds the answer.
// "ours" goes through the bridge's own page scripts and native side; "bare" is
// veltrum_bare_roundtrip, plain WebKitGTK with a scheme handler and a script message handler.
//   small, scheme       ours: invoke("plugin:app|version") by the ipc scheme, answer "4.0.0".
//                       bare: fetch POST of "{}" to bare://localhost/small with the same four
//                       headers, answer the JSON text "4.0.0" read with response.json().
//   1 MiB up, scheme    the same with a 1 MiB Uint8Array as the payload (sent as raw bytes).
//   1 MiB down, scheme  ours: invoke of the raw command with { size }, answer read as an
//                       ArrayBuffer. bare: POST to bare://localhost/bytes, answer read so.
//   1 MiB down, message (store and notify)
//                       ours: the page posts a message record for the raw command itself, with
//                       customProtocolIpcBlocked false (the runner reads the key from the
//                       client's memory and hands it to the page in /config); the native side stores the bytes and evaluates a script that
//                       fetches them by the channel fetch command over the scheme.
//                       bare: a message, then an evaluated script that fetches the block from
//                       bare://localhost/fetch.
//   small, message      ours: invoke after the page has given up the scheme (its first call
//                       failed), so the record travels by the message channel and the answer
//                       comes back as an evaluated callback script. bare: a message with a
//                       record of the same shape, answered by an evaluated script.
//   1 MiB up, message   the same with the 1 MiB payload, which travels as a JSON array of
//                       numbers on both sides (a JSON text can carry it no other way).
//   1 MiB down, message (script)
//                       ours: invoke of the raw command on the message road; the bytes come back
//                       in the callback script as JSON.parse of an array of numbers. bare: a
//                       prepared script of the same form.
//
// Options:
//   --port N           port of the local HTTPS service (default 8743); the client must be built
//                      with -DVELTRUM_FRONTEND_HOST=localhost:N
//   --rounds N         runs of each side, alternating bare and ours (default 3); the samples
//                      of all rounds are pooled, so load from elsewhere on the machine falls
//                      on both sides alike
//   --iterations N     timed samples per case and round (default 50)
//   --warmup N         untimed calls per case before the samples (default 10)
//   --batch N          consecutive small calls per sample (default 20)
//   --size N           bytes of the large payload and answer (default 1048576)
//   --small-cmd NAME   the command of the small call (default plugin:app|version)
//   --small-expect T   the text it answers, checked on every call (default 4.0.0; "" skips)
//   --raw-cmd NAME     a command that answers payload {size} with that many raw bytes
//   --only SIDE        run only "bare" or only "ours"
//   --timeout S        seconds one side may take before the run gives up (default 600)
//   --json FILE        also write every figure to FILE
//   --verbose          print every request to the service and the programs' output
//
// The local service uses the development certificate in $VELTRUM_DEV_CA_DIR (default
// ~/.local/share/veltrum-dev-ca, made by scripts/dev-ca.sh), whose CA the system trusts. Without
// a DISPLAY the run starts its own Xvfb with openbox. Both programs get a fresh, temporary
// XDG data, cache and config folder, so no profile is shared between runs.
//
// The table shows, per case, the median time of one call (p90 in brackets) in the client and in
// the bare engine, and the ratio of the medians (client / bare). The page's clock has a
// resolution of about 1 ms, which is why small calls are timed in batches.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { homedir, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { readInvokeKey } from '../../tests/e2e/invoke_key.mjs';

const here = dirname(fileURLToPath(import.meta.url));

const { values: options } = parseArgs({
    options: {
        client: { type: 'string' },
        bare: { type: 'string' },
        port: { type: 'string', default: '8743' },
        rounds: { type: 'string', default: '3' },
        iterations: { type: 'string', default: '50' },
        warmup: { type: 'string', default: '10' },
        batch: { type: 'string', default: '20' },
        size: { type: 'string', default: '1048576' },
        'small-cmd': { type: 'string', default: 'plugin:app|version' },
        'small-expect': { type: 'string', default: '4.0.0' },
        'raw-cmd': { type: 'string', default: '' },
        only: { type: 'string', default: '' },
        timeout: { type: 'string', default: '600' },
        json: { type: 'string' },
        verbose: { type: 'boolean', default: false },
    },
});

function positive(name) {
    const value = Number(options[name]);
    if (!Number.isInteger(value) || value < 1) {
        throw new Error(`--${name} must be a positive integer`);
    }
    return value;
}

const port = positive('port');
const rounds = positive('rounds');
const pageConfig = {
    iterations: positive('iterations'),
    warmup: Number(options.warmup) || 0,
    batch: positive('batch'),
    size: positive('size'),
    smallCmd: options['small-cmd'],
    smallExpect: options['small-expect'] === '' ? null : options['small-expect'],
    rawCmd: options['raw-cmd'] || null,
};
const sides = options.only ? [options.only] : ['bare', 'ours'];
for (const side of sides) {
    if (side !== 'bare' && side !== 'ours') {
        throw new Error(`--only takes bare or ours, not ${side}`);
    }
    const program = side === 'bare' ? options.bare : options.client;
    if (!program || !existsSync(program)) {
        const flag = side === 'bare' ? '--bare' : '--client';
        throw new Error(`give the ${flag} program (got ${program})`);
    }
}

// ---- the local HTTPS service ----

const caDir = process.env.VELTRUM_DEV_CA_DIR ||
    join(homedir(), '.local', 'share', 'veltrum-dev-ca');
const files = {
    '/app': ['index.html', 'text/html; charset=utf-8'],
    '/bare': ['index.html', 'text/html; charset=utf-8'],
    '/roundtrip.js': ['roundtrip.js', 'text/javascript; charset=utf-8'],
};
// Only one side runs at a time; its report settles this.
let takeReport = null;
// The process of the client while "ours" runs, whose invoke key the page asks for.
let clientPid = null;

function configFor() {
    if (clientPid === null) return pageConfig;
    let invokeKey = null;
    try {
        invokeKey = readInvokeKey(clientPid);
    } catch (error) {
        console.error(`could not read the client's invoke key: ${error.message}`);
    }
    return { ...pageConfig, invokeKey };
}

function serve(request, response) {
    const path = new URL(request.url, 'https://localhost').pathname;
    if (options.verbose) console.log(`service: ${request.method} ${request.url}`);
    const send = (status, type, body) => {
        response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
        response.end(body);
    };
    if (request.method === 'GET' && files[path]) {
        const [file, type] = files[path];
        send(200, type, readFileSync(join(here, 'page', file)));
    } else if (request.method === 'GET' && path === '/config') {
        send(200, 'application/json', JSON.stringify(configFor()));
    } else if (request.method === 'POST' && path === '/report') {
        const chunks = [];
        request.on('data', (chunk) => chunks.push(chunk));
        request.on('end', () => {
            send(204, 'text/plain', '');
            let body;
            try {
                body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
            } catch (error) {
                return;
            }
            takeReport?.(body);
        });
    } else {
        send(404, 'text/plain', 'not found');
    }
}

async function startService() {
    const server = createServer({
        cert: readFileSync(join(caDir, 'service.crt')),
        key: readFileSync(join(caDir, 'service.key')),
    }, serve);
    server.listen(port);
    await once(server, 'listening');
    return server;
}

// ---- a display, when there is none ----

function firstLine(stream, test, what) {
    return new Promise((resolvePromise, reject) => {
        const lines = createInterface({ input: stream });
        lines.on('line', (line) => {
            if (test(line)) {
                lines.removeAllListeners('close');
                resolvePromise(line.trim());
            }
        });
        lines.on('close', () => reject(new Error(`${what} ended before it was ready`)));
    });
}

async function startDisplay(started) {
    // Xvfb picks a free display number and writes it to descriptor 3 once it takes clients.
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten',
        'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    started.push(server);
    const number = await firstLine(server.stdio[3], (line) => /^\d+$/.test(line.trim()), 'Xvfb');
    const display = `:${number}`;
    const manager = spawn('openbox', ['--sm-disable', '--startup', 'echo openbox-ready'],
        { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] });
    started.push(manager);
    await firstLine(manager.stdout, (line) => line.trim() === 'openbox-ready', 'openbox');
    manager.stdout.resume();
    return display;
}

// ---- one side ----

async function runSide(side, display) {
    const profile = mkdtempSync(join(tmpdir(), `veltrum-roundtrip-${side}-`));
    const env = {
        ...process.env,
        DISPLAY: display,
        XDG_DATA_HOME: join(profile, 'data'),
        XDG_CACHE_HOME: join(profile, 'cache'),
        XDG_CONFIG_HOME: join(profile, 'config'),
    };
    const program = resolve(side === 'bare' ? options.bare : options.client);
    const args = side === 'bare'
        ? [`https://localhost:${port}/bare`, String(pageConfig.size)]
        : [];
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    clientPid = side === 'ours' ? child.pid : null;
    const output = [];
    const keep = (chunk) => {
        output.push(chunk.toString('utf8'));
        if (options.verbose) process.stdout.write(`${side}: ${chunk}`);
        if (output.length > 200) output.shift();
    };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);

    let timer;
    try {
        return await new Promise((resolvePromise, reject) => {
            takeReport = (report) => {
                if (report.side === side) {
                    resolvePromise(report);
                } else {
                    reject(new Error(`${side}: the page ran as "${report.side}": ${report.error}`));
                }
            };
            child.once('error', reject);
            child.once('exit', (code, signal) => reject(new Error(
                `${side}: the program ended (${signal ?? code}) before the page reported:\n` +
                output.join('').slice(-4000))));
            const hint = side === 'ours'
                ? ` (is the client built with -DVELTRUM_FRONTEND_HOST=localhost:${port}?)` : '';
            timer = setTimeout(() => reject(new Error(
                `${side}: no report within ${options.timeout} s${hint}\n` +
                output.join('').slice(-4000))), Number(options.timeout) * 1000);
        });
    } finally {
        clearTimeout(timer);
        takeReport = null;
        clientPid = null;
        if (child.exitCode === null && child.signalCode === null) {
            const exited = once(child, 'exit');
            child.kill('SIGTERM');
            await exited;
        }
        rmSync(profile, { recursive: true, force: true });
    }
}

// ---- the figures ----

function statistics(samples) {
    const sorted = samples.slice().sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
    const half = sorted.length >> 1;
    return {
        n: sorted.length,
        median: sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2,
        p90: at(0.9),
        mean: sorted.reduce((sum, x) => sum + x, 0) / sorted.length,
        min: sorted[0],
    };
}

// Pools the samples of every round by side and case; a case skipped or failed in any round
// keeps that note instead of figures.
function pool(reports) {
    const figures = {};
    const notes = [];
    for (const { side, round, report } of reports) {
        const cases = (figures[side] ??= new Map());
        if (report.error) notes.push(`${side}, round ${round}: the page failed: ${report.error}`);
        for (const result of report.results) {
            const entry = cases.get(result.name) ?? { samples: [], batch: result.batch };
            cases.set(result.name, entry);
            if (result.skipped) {
                entry.skipped = result.skipped;
            } else if (result.error) {
                entry.error = result.error;
                notes.push(`${side}, round ${round}: ${result.name}: ${result.error}`);
            } else {
                entry.samples.push(...result.samples);
            }
        }
    }
    for (const cases of Object.values(figures)) {
        for (const entry of cases.values()) {
            if (!entry.skipped && !entry.error && entry.samples.length > 0) {
                Object.assign(entry, statistics(entry.samples));
            }
        }
    }
    for (const [side, cases] of Object.entries(figures)) {
        for (const [name, entry] of cases) {
            if (entry.skipped) notes.push(`${side}: ${name}: skipped: ${entry.skipped}`);
        }
    }
    return { figures, notes: [...new Set(notes)] };
}

function cell(entry) {
    if (!entry) return 'not run';
    if (entry.skipped) return 'skipped';
    if (entry.error || entry.median === undefined) return 'error';
    return `${entry.median.toFixed(3)} (${entry.p90.toFixed(3)})`;
}

function printTable({ figures, notes }) {
    const names = [...new Set(Object.values(figures).flatMap((cases) => [...cases.keys()]))];
    const rows = [['case', 'ours ms median (p90)', 'bare ms median (p90)', 'ratio']];
    for (const name of names) {
        const ours = figures.ours?.get(name);
        const bare = figures.bare?.get(name);
        const ratio = ours?.median !== undefined && bare?.median > 0
            ? (ours.median / bare.median).toFixed(2) : '-';
        rows.push([name, cell(ours), cell(bare), ratio]);
    }
    const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => row[i].length)));
    for (const [index, row] of rows.entries()) {
        const pad = (text, i) => (i === 0 ? text.padEnd(widths[i]) : text.padStart(widths[i]));
        console.log(row.map(pad).join('  '));
        if (index === 0) console.log(widths.map((w) => '-'.repeat(w)).join('  '));
    }
    for (const note of notes) console.log(note);
}

// ---- the run ----

const started = [];
let server;
try {
    server = await startService();
    const display = process.env.DISPLAY || await startDisplay(started);
    console.log(`service https://localhost:${port}, display ${display}, ${rounds} round(s) of ` +
        `${pageConfig.iterations} samples after ${pageConfig.warmup} warm-up calls per case, ` +
        `small calls in batches of ${pageConfig.batch}, large size ${pageConfig.size} bytes`);
    if (options.client && sides.includes('ours') &&
        !readFileSync(options.client).includes(`localhost:${port}`)) {
        console.log(`warning: ${options.client} does not mention localhost:${port}; ` +
            `build it with -DVELTRUM_FRONTEND_HOST=localhost:${port}`);
    }
    const reports = [];
    for (let round = 1; round <= rounds; ++round) {
        for (const side of sides) {
            reports.push({ side, round, report: await runSide(side, display) });
            console.log(`round ${round}: ${side} done`);
        }
    }
    const pooled = pool(reports);
    console.log();
    printTable(pooled);
    if (options.json) {
        const figures = Object.fromEntries(Object.entries(pooled.figures)
            .map(([side, cases]) => [side, Object.fromEntries(cases)]));
        const all = { config: pageConfig, rounds, figures };
        writeFileSync(options.json, JSON.stringify(all, null, 2));
    }
} catch (error) {
    console.error(error.message);
    process.exitCode = 1;
} finally {
    server?.close();
    server?.closeAllConnections();
    for (const child of started.reverse()) {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    }
}
