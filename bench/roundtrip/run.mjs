// Round trips between page and native side, in the client and in the bare engine, in one run;
// beside them the start-up time and the memory of both programs.
//
// Run by hand (it is not a test and asserts nothing about speed):
//
//   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRUM_BUILD_BENCH=ON \
//       -DVELTRUM_BENCH_COMMANDS=ON -DVELTRUM_FRONTEND_HOST=localhost:8743
//   cmake --build build --target veltrum veltrum_bare_roundtrip
//   node bench/roundtrip/run.mjs --client build/veltrum \
//       --bare build/bench/roundtrip/veltrum_bare_roundtrip \
//       --raw-cmd 'plugin:bench|bytes' --echo-cmd 'plugin:bench|echo' \
//       --json bench/results/roundtrip.json
//
// That writes the figures to roundtrip.json and draws them as a chart in roundtrip.svg beside
// it; `--redraw FILE.json` prints the table and draws the chart again from a saved run.
//
// VELTRUM_BENCH_COMMANDS adds the benchmark-only commands plugin:bench|bytes, which answers
// { size } with that many raw bytes, and plugin:bench|echo, which answers { id } with that
// number; no shipped command answers a large raw value or a caller's own number. Without them
// (and without --raw-cmd and --echo-cmd) the client's "1 MiB down" and "in flight" cases are
// skipped.
//
// The cases. Each times, in the page, one call from its start until the page holds the answer.
// "ours" goes through the bridge's own page scripts and native side; "bare" is
// veltrum_bare_roundtrip, plain WebKitGTK with a scheme handler and a script message handler.
//   small, scheme       ours: invoke("plugin:app|version") by the ipc scheme, answer "4.0.0".
//                       bare: fetch POST of "{}" to bare://localhost/small with the same four
//                       headers, answer the JSON text "4.0.0" read with response.json().
//   window query, scheme
//                       ours: invoke("plugin:window|is_maximized") by the ipc scheme: the
//                       command runs on the worker pool, asks the main thread for the window's
//                       state and waits, and its answer is posted back; beside "small, scheme"
//                       (answered on the main thread at once) it shows what that hop costs.
//                       bare: the same plain round trip as "small, scheme".
//   1 MiB up, scheme    the same with a 1 MiB Uint8Array as the payload (sent as raw bytes).
//   1 MiB down, scheme  ours: invoke of the raw command with { size }, answer read as an
//                       ArrayBuffer. bare: POST to bare://localhost/bytes, answer read so.
//   1 MiB down, message (store and notify)
//                       ours: the page posts a message record for the raw command itself, with
//                       customProtocolIpcBlocked false (the runner reads the key from the
//                       client's memory and hands it to the page in /config); the native side
//                       stores the bytes and evaluates a script that fetches them by the
//                       channel fetch command over the scheme.
//                       bare: a message, then an evaluated script that fetches the block from
//                       bare://localhost/fetch.
//   64 in flight, scheme
//                       ours: 64 invokes of the echo command ({ id: 0..63 }) started at once;
//                       the figure is the time until the last answer is in, divided by 64 (the
//                       inverse of the throughput), and every call must receive its own number.
//                       bare: 64 POSTs to bare://localhost/echo, whose answer is the body.
//   small, plain fetch to the scheme
//   64 in flight, plain fetch to the scheme
//                       ours: the requests that invoke sends in "small, scheme" and "64 in
//                       flight, scheme" (same headers, invoke key included), made by a plain
//                       fetch that reads the JSON answer, as bare's page does: no callback
//                       properties, no record, no checks of the answer. Beside bare they show
//                       what the client's native side and the engine cost without the page's
//                       bridge scripts; beside the invoke cases, what those scripts cost.
//                       bare: its "small, scheme" and "64 in flight, scheme" requests again.
//                       They have no limit: they take the bridge's page contract away.
//   small, scheme, bare with callbacks
//   64 in flight, scheme, bare with callbacks
//                       ours: "small, scheme" and "64 in flight, scheme" again.
//                       bare: its requests of those cases made with the least page work that
//                       the bridge's callback contract asks of any page script: two window
//                       callback properties per call (not writable, configurable), each deleting
//                       itself and the other when called, their ids in the headers, the answer's
//                       Bridge-Response and content type read, and the answer handed to the
//                       property that they name. Beside the plain cases they show what that
//                       contract costs the engine itself; beside ours, what the client adds to
//                       it. No limit: the limits stand on the plain cases.
//   small, message      ours: invoke after the page has given up the scheme (its first call
//                       failed), so the record travels by the message channel and the answer
//                       comes back as an evaluated callback script. bare: a message with a
//                       record of the same shape, answered by an evaluated script.
//   64 in flight, message
//                       the in-flight case on the message road; bare answers each message by
//                       evaluating a script with its number.
//   small, message, bare with callbacks
//                       ours: "small, message" again. bare: the same callback properties as in
//                       "small, scheme, bare with callbacks", the success id sent with the
//                       message, and the answer evaluated as a script of the bridge's callback
//                       form made for that id (a test for the property, then its call).
//   small, plain post to the channel
//                       ours: the callback properties of "small, message, bare with callbacks"
//                       made by the page itself, and the call's record (with the invoke key, as
//                       in "1 MiB down, message (store and notify)") posted on window.ipc: the
//                       message road without the bridge's page scripts. Beside bare it shows
//                       what the channel between the worlds and the native side cost; beside
//                       "small, message, bare with callbacks", what the page scripts cost.
//                       bare: its "small, message, bare with callbacks" again. No limit.
//   1 MiB up, message   the same with the 1 MiB payload, which travels as a JSON array of
//                       numbers on both sides (a JSON text can carry it no other way).
//   1 MiB down, message (script)
//                       ours: invoke of the raw command on the message road; the bytes come back
//                       in the callback script as JSON.parse of an array of numbers. bare: a
//                       prepared script of the same form.
// And, taken by this runner rather than by the page:
//   start-up            from the moment the program is started until the page's first request
//                       (POST /started, the first line of its script) reaches the service. Both
//                       programs load the same page from the same service.
//   memory after load   the resident set (RSS) of the program and of every process it started
//                       (the engine's web and network processes), summed, read when the page's
//                       load event has fired. The JSON also keeps, per process, the
//                       proportional (PSS) and private (USS) figures.
//   memory growth       the same sum read after --leak-warmup small calls and again after
//                       --leak-calls more (by the scheme, "small, scheme"), as a percentage of
//                       the first reading; a leak shows here. Taken in the first round only.
// Beside each case's times, the processor time per call that each process of a side used
// during the timed calls: the program, the engine's web process and its network process, the
// main thread's and all threads' (read by the runner from /proc when the page says the timed
// calls begin and end). It shows where a gap is spent, and a shared machine moves it less than
// the times.
// Every full run of a side gives one start-up and one memory sample; --launches more runs per
// side and round only start the program, wait for the page to load, read its memory and end it.
//
// Options:
//   --port N           port of the local HTTPS service (default 8743); the client must be built
//                      with -DVELTRUM_FRONTEND_HOST=localhost:N
//   --rounds N         runs of each side, alternating bare and ours (default 8); the samples
//                      of all rounds are pooled, so load from elsewhere on the machine falls
//                      on both sides alike. On a shared virtual machine one launch of a program
//                      can run a fifth faster or slower than the next for the whole run (which
//                      cores its busy threads share); many short rounds even that out, where a
//                      few long ones let one lucky or unlucky launch move the figure
//                      (bare first in odd rounds, ours first in even ones)
//   --pin              once a program's page has loaded, keep the engine's web process on the
//                      second processor and the program with its other processes on the first
//                      (taskset, every thread), on both sides alike, so that no launch depends
//                      on where the scheduler puts its busy threads (together or apart): in
//                      short runs of a few cases the rounds then agreed within a few percent,
//                      in a full run they still spread by a quarter. Needs two processors
//   --launches N       start-up-only runs of each side per round, alternating (default 2; 0: none)
//   --iterations N     timed samples per case and round (default 20)
//   --warmup N         untimed calls (in-flight cases: flights) per case before the samples,
//                      at least (default 10); they also tell how many calls fill one sample
//   --warmup-ms MS     and for at least this long (default 1000): the engine compiles a
//                      function's hotter tiers only after it has run many times, so a case
//                      timed after a few calls caught the client's larger page scripts still
//                      in their slow tiers (the first case of a run came out a fifth slower
//                      than the same calls timed again later in the run)
//   --sample-ms MS     how long one sample runs at least (default 100): it makes consecutive
//                      calls for that long, and its figure is its time divided by its calls
//   --in-flight N      calls started at once in the in-flight cases (default 64)
//   --leak-calls N     small calls between the two memory readings (default 100000; 0: none)
//   --leak-warmup N    small calls before the first of them (default 2000)
//   --settle MS        how long the page stays idle before each memory reading, so that the
//                      engine's timed garbage collection can run (default 1000)
//   --size N           bytes of the large payload and answer (default 1048576)
//   --small-cmd NAME   the command of the small call (default plugin:app|version)
//   --small-expect T   the text it answers, checked on every call (default 4.0.0; "" skips)
//   --query-cmd NAME   the command of the window query (default plugin:window|is_maximized);
//                      it must answer a boolean
//   --raw-cmd NAME     a command that answers payload {size} with that many raw bytes
//   --echo-cmd NAME    a command that answers payload {id} with that number
//   --only SIDE        run only "bare" or only "ours"
//   --cases REGEX      run only the cases whose name matches (a JavaScript regular expression);
//                      for quick comparisons while working, not for recorded runs
//   --timeout S        seconds one run of a side may take before the run gives up (default 900)
//   --json FILE        also write every figure (and every sample) to FILE
//   --svg FILE         draw the chart to FILE (default: FILE of --json with .svg for .json)
//   --label TEXT       names the run in the JSON and the chart (say, the branch and commit)
//   --redraw FILE      run nothing: print the table of a saved --json FILE and draw its chart
//   --compare FILE     with --redraw: also print the ratios of FILE (an earlier run) beside
//                      those of the --redraw FILE, case by case
//   --verbose          print every request to the service and the programs' output
//
// The local service uses the development certificate in $VELTRUM_DEV_CA_DIR (default
// ~/.local/share/veltrum-dev-ca, made by scripts/dev-ca.sh), whose CA the system trusts. Without
// a DISPLAY the run starts its own Xvfb with openbox. Both programs get a fresh, temporary
// XDG data, cache and config folder, so no profile is shared between runs.
//
// The table shows, per case, the median (p90 in brackets) in the client and in the bare engine, the
// ratio of the medians (client / bare), the interval in which that ratio lies in 95 of 100 draws of
// the rounds with replacement (how far the run's own spread leaves the ratio open), the lowest
// and highest ratio of a single round's medians
// (how far one launch of each program can move the figure: on a shared virtual machine a round may
// land a half above or below the pooled ratio) and the limit the client is held to, where it has
// one. The page's clock moves in steps of 1 ms, as long as a small call, which is why every sample
// spans --sample-ms: a step is then about a hundredth of it. (With samples of 20 calls, medians
// could only take values 0.05 ms apart, and a ratio moved by a tenth from one step.) The chart
// draws every case on a scale of its own: the bars of a pair share it, the mark is the limit.

import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync }
    from 'node:fs';
import { createServer } from 'node:https';
import { cpus, homedir, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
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
        rounds: { type: 'string', default: '8' },
        launches: { type: 'string', default: '2' },
        iterations: { type: 'string', default: '20' },
        warmup: { type: 'string', default: '10' },
        'warmup-ms': { type: 'string', default: '1000' },
        'sample-ms': { type: 'string', default: '100' },
        'in-flight': { type: 'string', default: '64' },
        'leak-calls': { type: 'string', default: '100000' },
        'leak-warmup': { type: 'string', default: '2000' },
        settle: { type: 'string', default: '1000' },
        size: { type: 'string', default: '1048576' },
        'small-cmd': { type: 'string', default: 'plugin:app|version' },
        'small-expect': { type: 'string', default: '4.0.0' },
        'query-cmd': { type: 'string', default: 'plugin:window|is_maximized' },
        'raw-cmd': { type: 'string', default: '' },
        'echo-cmd': { type: 'string', default: '' },
        only: { type: 'string', default: '' },
        cases: { type: 'string', default: '' },
        timeout: { type: 'string', default: '900' },
        json: { type: 'string' },
        svg: { type: 'string' },
        label: { type: 'string', default: '' },
        redraw: { type: 'string' },
        compare: { type: 'string' },
        verbose: { type: 'boolean', default: false },
        pin: { type: 'boolean', default: false },
    },
});

function count(name, { zero = false } = {}) {
    const value = Number(options[name]);
    if (!Number.isInteger(value) || value < (zero ? 0 : 1)) {
        throw new Error(`--${name} must be a ${zero ? 'whole number' : 'positive integer'}`);
    }
    return value;
}

// ---- the figures ----

// What the client is held to, per case: at most `ratio` times the bare engine's median, or (for
// the growth) at most `below` percent.
const LIMITS = {
    'small, scheme': { ratio: 1.15 },
    'small, message': { ratio: 1.15 },
    '1 MiB up, scheme': { ratio: 1.1 },
    '1 MiB down, scheme': { ratio: 1.1 },
    '1 MiB down, message (store and notify)': { ratio: 1.15 },
    '1 MiB up, message': { ratio: 1.5 },
    '1 MiB down, message (script)': { ratio: 1.2 },
    // A throughput of at least 0.9 times the bare engine's: time per call at most 1 / 0.9.
    '64 in flight, scheme': { ratio: 1 / 0.9, text: '≤ 1.11 (≥ 0.9× throughput)' },
    '64 in flight, message': { ratio: 1 / 0.9, text: '≤ 1.11 (≥ 0.9× throughput)' },
    'start-up': { ratio: 1.1 },
    'memory after load': { ratio: 1.1 },
    'memory growth': { below: 5 },
};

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
        max: sorted[sorted.length - 1],
    };
}

// The median over runs of each kind of process's processor time per call.
function medianProcessorTime(readings) {
    const out = {};
    for (const kind of new Set(readings.flatMap((reading) => Object.keys(reading)))) {
        const of = (field) => statistics(readings.map((reading) => reading[kind]?.[field] ?? 0))
            .median;
        out[kind] = { main: of('main'), all: of('all') };
    }
    return out;
}

// Pools the samples of every run by side and case. A case skipped or failed in any run keeps
// that note instead of figures.
function pool(runs, config) {
    const cases = new Map();  // name -> { unit, ours: entry, bare: entry }
    const notes = [];
    const entry = (name, unit, side) => {
        if (!cases.has(name)) cases.set(name, { unit });
        const row = cases.get(name);
        return (row[side] ??= { samples: [] });
    };
    for (const { side, round, kind, run } of runs) {
        const where = `${side}, round ${round}${kind === 'launch' ? ' (launch)' : ''}`;
        if (run.report.error) notes.push(`${where}: the page failed: ${run.report.error}`);
        for (const result of run.report.results) {
            const target = entry(result.name, 'ms/call', side);
            if (result.skipped) {
                target.skipped = result.skipped;
            } else if (result.error) {
                target.error = result.error;
                notes.push(`${where}: ${result.name}: ${result.error}`);
            } else {
                target.samples.push(...result.samples);
                const perCall = run.cpu.get(result.name);
                if (perCall && !perCall.start) (target.cpu ??= []).push(perCall);
            }
        }
        if (run.startup !== null) entry('start-up', 'ms', side).samples.push(run.startup);
        if (run.memory.loaded) {
            entry('memory after load', 'MiB', side).samples.push(run.memory.loaded.rss / 1024);
        }
        if (run.memory.before && run.memory.after) {
            const { before, after } = run.memory;
            entry('memory growth', '%', side).samples.push(100 * (after.rss - before.rss) /
                before.rss);
        }
    }
    const rows = [];
    for (const [name, row] of cases) {
        const out = { name, unit: row.unit };
        for (const side of ['ours', 'bare']) {
            const target = row[side];
            if (!target) continue;
            if (target.skipped) {
                out[side] = { skipped: target.skipped };
                notes.push(`${side}: ${name}: skipped: ${target.skipped}`);
            } else if (target.error || target.samples.length === 0) {
                out[side] = { error: target.error ?? 'no samples' };
            } else {
                out[side] = { ...statistics(target.samples), samples: target.samples };
                if (target.cpu) out[side].cpu = medianProcessorTime(target.cpu);
            }
        }
        const limit = LIMITS[name];
        if (limit) out.limit = limit;
        if (out.unit !== '%' && out.ours?.median !== undefined && out.bare?.median > 0) {
            out.ratio = out.ours.median / out.bare.median;
            out.roundRatios = roundRatiosOf(out, config);
            out.ratioInterval = ratioIntervalOf(out, config);
        }
        rows.push(out);
    }
    return { rows, notes: [...new Set(notes)] };
}

function number(value, unit) {
    if (unit === 'MiB' || unit === '%') return value.toFixed(1);
    if (Math.abs(value) >= 100) return value.toFixed(0);
    if (Math.abs(value) >= 10) return value.toFixed(1);
    return value.toFixed(3);
}

function cell(entry, unit) {
    if (!entry) return 'not run';
    if (entry.skipped) return 'skipped';
    if (entry.error || entry.median === undefined) return 'error';
    return `${number(entry.median, unit)} (${number(entry.p90, unit)})`;
}

// The ratio of each round's pair of medians, taken minutes apart from the next round's: their
// spread shows how far one launch of the programs can move the figure. A side's samples are
// pooled in round order, `iterations` per round (a saved run that predates the field has them
// so too).
function roundRatiosOf(row, config) {
    if (row.roundRatios || row.ratio === undefined || !config?.iterations) return row.roundRatios;
    const perRound = (entry) => {
        const medians = [];
        for (let at = 0; at + config.iterations <= entry.samples.length; at += config.iterations) {
            medians.push(statistics(entry.samples.slice(at, at + config.iterations)).median);
        }
        return medians;
    };
    const ours = perRound(row.ours);
    const bare = perRound(row.bare);
    if (ours.length !== bare.length || ours.length !== config.rounds) return undefined;
    return ours.map((median, i) => median / bare[i]);
}

// How far the pooled ratio can be trusted: its 2.5th and 97.5th percentiles over 2,000 draws
// of the rounds with replacement, a round's two sides drawn together (they ran side by side,
// minutes apart from the next round's). An interval that holds the limit says the run cannot
// tell the client inside it from the client over it. The draws are seeded, so a redraw of a
// saved run prints the same interval.
function ratioIntervalOf(row, config) {
    if (row.ratioInterval || row.ratio === undefined || !config?.iterations) {
        return row.ratioInterval;
    }
    const perRound = (entry) => {
        const rounds = [];
        for (let at = 0; at + config.iterations <= entry.samples.length; at += config.iterations) {
            rounds.push(entry.samples.slice(at, at + config.iterations));
        }
        return rounds;
    };
    const ours = perRound(row.ours);
    const bare = perRound(row.bare);
    if (ours.length !== bare.length || ours.length !== config.rounds || ours.length < 2) {
        return undefined;
    }
    let seed = 1;
    const pick = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return Math.floor((seed / 2147483648) * ours.length);
    };
    const ratios = [];
    for (let draw = 0; draw < 2000; draw += 1) {
        const oursDrawn = [];
        const bareDrawn = [];
        for (let i = 0; i < ours.length; i += 1) {
            const round = pick();
            oursDrawn.push(...ours[round]);
            bareDrawn.push(...bare[round]);
        }
        ratios.push(statistics(oursDrawn).median / statistics(bareDrawn).median);
    }
    ratios.sort((a, b) => a - b);
    return [ratios[Math.floor(0.025 * ratios.length)], ratios[Math.floor(0.975 * ratios.length)]];
}

function intervalText(row) {
    const interval = row.ratioInterval;
    return interval ? `${interval[0].toFixed(2)}–${interval[1].toFixed(2)}` : '-';
}

// The lowest and highest ratio of a single round, where there are two rounds or more.
function roundSpread(row) {
    const ratios = row.roundRatios ?? [];
    if (ratios.length < 2) return '-';
    return `${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}`;
}

function limitText(limit) {
    if (!limit) return '';
    if (limit.text) return limit.text;
    return limit.below !== undefined ? `< ${limit.below} %` : `≤ ${limit.ratio.toFixed(2)}`;
}

// Whether the client's figure keeps within its limit; null when there is nothing to compare.
function withinLimit(row) {
    if (!row.limit || row.ours?.median === undefined) return null;
    if (row.limit.below !== undefined) return row.ours.median < row.limit.below;
    return row.ratio === undefined ? null : row.ratio <= row.limit.ratio;
}

function printTable({ rows, notes }) {
    const lines = [['case', 'unit', 'ours median (p90)', 'bare median (p90)', 'ratio', '95 %',
        'rounds', 'limit']];
    for (const row of rows) {
        const verdict = withinLimit(row);
        const mark = verdict === null ? '' : verdict ? '' : '  over';
        lines.push([row.name, row.unit, cell(row.ours, row.unit), cell(row.bare, row.unit),
            row.ratio === undefined ? '-' : row.ratio.toFixed(2), intervalText(row),
            roundSpread(row), limitText(row.limit) + mark]);
    }
    printColumns(lines, (i) => i === 0 || i === 7);
    for (const note of notes) console.log(note);
    printProcessorTime(rows);
}

// Where each side spends its processor time per call: the main thread of the program, of the
// engine's web process and of its network process (in brackets, all their threads).
function printProcessorTime(rows) {
    const kinds = ['program', 'web', 'network'];
    const measured = rows.filter((row) => row.ours?.cpu || row.bare?.cpu);
    if (measured.length === 0) return;
    console.log();
    console.log('processor time per call, µs: main thread (all threads) of the program, the web ' +
        'process and the network process');
    const lines = [['case', 'side', ...kinds]];
    const text = (time) => (time ? `${time.main.toFixed(0)} (${time.all.toFixed(0)})` : '-');
    for (const row of measured) {
        for (const side of ['ours', 'bare']) {
            if (!row[side]?.cpu) continue;
            lines.push([side === 'ours' ? row.name : '', side,
                ...kinds.map((kind) => text(row[side].cpu[kind]))]);
        }
    }
    printColumns(lines, (i) => i < 2);
}

// Prints rows of cells in columns, the first row as the heading with a rule under it; the
// columns for which leftAligned(i) holds are aligned left, the others right.
function printColumns(lines, leftAligned) {
    const widths = lines[0].map((_, i) => Math.max(...lines.map((line) => line[i].length)));
    for (const [index, line] of lines.entries()) {
        const pad = (text, i) => (leftAligned(i) ? text.padEnd(widths[i])
            : text.padStart(widths[i]));
        console.log(line.map(pad).join('  ').trimEnd());
        if (index === 0) console.log(widths.map((w) => '-'.repeat(w)).join('  '));
    }
}

// ---- the chart ----

function escapeXml(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
        .replace(/"/g, '&quot;');
}

// One row per case: the client's bar above the bare engine's, both on the row's own scale (the
// largest of the two medians and the limit), the limit as a red mark, the figures to the right.
export function drawChart(figures) {
    const rows = figures.rows.filter((row) => row.ours?.median !== undefined ||
        row.bare?.median !== undefined);
    const labelWidth = 270;
    const barWidth = 330;
    const textWidth = 250;
    const rowHeight = 38;
    const top = 58;
    const width = labelWidth + barWidth + textWidth + 20;
    const height = top + rows.length * rowHeight + 24;
    const out = [];
    out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
        `viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="12">`);
    out.push(`<rect width="${width}" height="${height}" fill="#ffffff"/>`);
    const title = `Round trips: ours vs the bare engine${figures.label ? ` (${figures.label})` : ''}`;
    out.push(`<text x="10" y="20" font-size="15" font-weight="bold">${escapeXml(title)}</text>`);
    const subtitle = `${figures.date ?? ''}, ${figures.config?.rounds ?? '?'} rounds pooled, ` +
        'medians; each row on its own scale; red mark: the limit';
    out.push(`<text x="10" y="38" fill="#555">${escapeXml(subtitle)}</text>`);
    out.push(`<rect x="${labelWidth}" y="44" width="10" height="10" fill="#2f6fd0"/>` +
        `<text x="${labelWidth + 14}" y="53">ours</text>` +
        `<rect x="${labelWidth + 60}" y="44" width="10" height="10" fill="#9a9a9a"/>` +
        `<text x="${labelWidth + 74}" y="53">bare</text>`);
    for (const [index, row] of rows.entries()) {
        const y = top + index * rowHeight;
        const ours = row.ours?.median;
        const bare = row.bare?.median;
        let limit;
        if (row.limit?.below !== undefined) limit = row.limit.below;
        else if (row.limit?.ratio !== undefined && bare !== undefined) limit = row.limit.ratio * bare;
        const values = [ours, bare, limit].filter((v) => v !== undefined && v > 0);
        const scale = values.length ? Math.max(...values) * 1.05 : 1;
        const bar = (value) => (value !== undefined && value > 0 ? value / scale * barWidth : 0);
        if (index % 2 === 0) {
            out.push(`<rect x="0" y="${y - 2}" width="${width}" height="${rowHeight}" ` +
                'fill="#f4f6f9"/>');
        }
        out.push(`<text x="10" y="${y + 20}">${escapeXml(row.name)}</text>`);
        out.push(`<rect x="${labelWidth}" y="${y + 4}" width="${bar(ours).toFixed(1)}" ` +
            'height="13" fill="#2f6fd0"/>');
        out.push(`<rect x="${labelWidth}" y="${y + 18}" width="${bar(bare).toFixed(1)}" ` +
            'height="13" fill="#9a9a9a"/>');
        if (limit !== undefined && limit > 0) {
            const x = labelWidth + bar(limit);
            out.push(`<line x1="${x.toFixed(1)}" y1="${y + 1}" x2="${x.toFixed(1)}" ` +
                `y2="${y + 34}" stroke="#d02f2f" stroke-width="2"/>`);
        }
        const show = (value, entry) => (value === undefined ? cell(entry, row.unit)
            : `${number(value, row.unit)} ${row.unit}`);
        const ratio = row.ratio === undefined ? '' : `  ×${row.ratio.toFixed(2)}`;
        const verdict = withinLimit(row);
        const color = verdict === false ? '#d02f2f' : '#222';
        out.push(`<text x="${labelWidth + barWidth + 10}" y="${y + 15}" fill="${color}">` +
            `${escapeXml(`${show(ours, row.ours)}${ratio}`)}</text>`);
        out.push(`<text x="${labelWidth + barWidth + 10}" y="${y + 30}" fill="#666">` +
            `${escapeXml(show(bare, row.bare))}</text>`);
    }
    out.push('</svg>');
    return `${out.join('\n')}\n`;
}

function writeChart(figures, jsonPath) {
    const path = options.svg ?? (jsonPath ? jsonPath.replace(/(\.json)?$/, '.svg') : null);
    if (!path) return;
    writeFileSync(path, drawChart(figures));
    console.log(`chart: ${path}`);
}

// The ratios (for the growth, the client's own figure) of an earlier run and of a later one.
function printComparison(earlier, later) {
    const figure = (row) => {
        if (!row) return 'not run';
        if (row.ratio !== undefined) return row.ratio.toFixed(2);
        return row.unit === '%' && row.ours?.median !== undefined
            ? `${number(row.ours.median, '%')} %` : '-';
    };
    const names = [...new Set([...later.rows, ...earlier.rows].map((row) => row.name))];
    const lines = [['case', earlier.label || 'earlier', later.label || 'later', 'limit']];
    for (const name of names) {
        const before = earlier.rows.find((row) => row.name === name);
        const after = later.rows.find((row) => row.name === name);
        lines.push([name, figure(before), figure(after), limitText(LIMITS[name])]);
    }
    const widths = lines[0].map((_, i) => Math.max(...lines.map((line) => line[i].length)));
    for (const [index, line] of lines.entries()) {
        const pad = (text, i) => (i === 0 || i === 3 ? text.padEnd(widths[i])
            : text.padStart(widths[i]));
        console.log(line.map(pad).join('  ').trimEnd());
        if (index === 0) console.log(widths.map((w) => '-'.repeat(w)).join('  '));
    }
}

if (options.redraw) {
    const figures = JSON.parse(readFileSync(options.redraw, 'utf8'));
    for (const row of figures.rows) {
        row.roundRatios = roundRatiosOf(row, figures.config);
        row.ratioInterval = ratioIntervalOf(row, figures.config);
    }
    printTable(figures);
    writeChart(figures, options.redraw);
    if (options.compare) {
        console.log();
        printComparison(JSON.parse(readFileSync(options.compare, 'utf8')), figures);
    }
    process.exit(0);
}

// ---- the run's settings ----

const port = count('port');
const rounds = count('rounds');
const launches = count('launches', { zero: true });
const settle = count('settle', { zero: true });
const pageConfig = {
    iterations: count('iterations'),
    warmup: count('warmup', { zero: true }),
    warmupMs: count('warmup-ms', { zero: true }),
    sampleMs: count('sample-ms'),
    inFlight: count('in-flight'),
    leakCalls: count('leak-calls', { zero: true }),
    leakWarmup: count('leak-warmup', { zero: true }),
    size: count('size'),
    smallCmd: options['small-cmd'],
    smallExpect: options['small-expect'] === '' ? null : options['small-expect'],
    queryCmd: options['query-cmd'],
    rawCmd: options['raw-cmd'] || null,
    echoCmd: options['echo-cmd'] || null,
    casePattern: options.cases || null,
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

// ---- the programs' memory ----

function readProc(path) {
    try {
        return readFileSync(path, 'utf8');
    } catch {
        return null;
    }
}

// The process `pid` and every process below it.
function processTree(pid) {
    const children = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        const stat = readProc(`/proc/${name}/stat`);
        if (!stat) continue;
        // The name in brackets may hold spaces; the parent is the second field after it.
        const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (!children.has(parent)) children.set(parent, []);
        children.get(parent).push(Number(name));
    }
    const tree = [];
    const queue = [pid];
    while (queue.length) {
        const next = queue.shift();
        tree.push(next);
        queue.push(...(children.get(next) ?? []));
    }
    return tree;
}

// The resident set (RSS), proportional set (PSS) and private resident memory (USS) in KiB,
// summed over the process tree of `pid`. RSS is the figure: PSS depends on what other programs
// on the machine map the same libraries, and USS leaves out what the program's own processes
// share among themselves.
function memoryOf(pid) {
    const total = { rss: 0, pss: 0, uss: 0, processes: [] };
    for (const member of processTree(pid)) {
        const rollup = readProc(`/proc/${member}/smaps_rollup`);
        const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')
            .exec(text ?? '')?.[1] ?? NaN);
        let rss = field(rollup, 'Rss');
        let pss = field(rollup, 'Pss');
        let uss = field(rollup, 'Private_Clean') + field(rollup, 'Private_Dirty');
        if (Number.isNaN(rss)) {
            // Without the rollup, the resident set alone stands in for all three.
            rss = field(readProc(`/proc/${member}/status`), 'VmRSS');
            pss = rss;
            uss = rss;
        }
        if (Number.isNaN(rss)) continue;
        const comm = (readProc(`/proc/${member}/comm`) ?? '?').trim();
        total.rss += rss;
        total.pss += pss;
        total.uss += uss;
        total.processes.push({ pid: member, comm, rss, pss, uss });
    }
    return total;
}

// With --pin: the engine's web process on processor 1, the program and every other process of
// its tree on processor 0, all threads of each. Threads made later take the affinity of the
// thread that makes them.
function pinProcesses(pid) {
    for (const member of processTree(pid)) {
        const comm = (readProc(`/proc/${member}/comm`) ?? '').trim();
        const cpu = comm === 'WebKitWebProces' ? '1' : '0';
        try {
            execFileSync('taskset', ['-a', '-p', '-c', cpu, String(member)], { stdio: 'ignore' });
        } catch (error) {
            console.error(`could not pin process ${member} (${comm}): ${error.message}`);
        }
    }
}

// ---- the programs' processor time ----

const ticksPerSecond = (() => {
    try {
        return Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' })) || 100;
    } catch {
        return 100;
    }
})();

// The processes of the tree of `pid` by kind: the program itself, the engine's web and network
// processes (others by their name). Per process the processor time of its main thread in
// nanoseconds (schedstat, exact) and of all its threads, ended ones included (stat, in clock
// ticks, usually of 10 ms, turned into nanoseconds).
function processorTimeOf(pid) {
    const kinds = { WebKitWebProces: 'web', WebKitNetworkPr: 'network' };
    const processes = [];
    for (const member of processTree(pid)) {
        const stat = readProc(`/proc/${member}/stat`);
        const main = Number(readProc(`/proc/${member}/task/${member}/schedstat`)?.split(' ')[0]);
        if (!stat || Number.isNaN(main)) continue;
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const all = (Number(fields[11]) + Number(fields[12])) * 1e9 / ticksPerSecond;
        const kind = member === pid ? 'program' : kinds[comm] ?? comm;
        processes.push({ pid: member, kind, main, all });
    }
    return processes;
}

// Processor time per call in microseconds between two readings, summed by kind of process: a
// process that started in between counts from zero.
function processorTimePerCall(start, end, calls) {
    const before = new Map(start.map((process) => [process.pid, process]));
    const perCall = {};
    for (const process of end) {
        const earlier = before.get(process.pid) ?? { main: 0, all: 0 };
        const sum = (perCall[process.kind] ??= { main: 0, all: 0 });
        sum.main += (process.main - earlier.main) / 1000 / calls;
        sum.all += (process.all - earlier.all) / 1000 / calls;
    }
    return perCall;
}

// ---- the local HTTPS service ----

const caDir = process.env.VELTRUM_DEV_CA_DIR ||
    join(homedir(), '.local', 'share', 'veltrum-dev-ca');
const files = {
    '/app': ['index.html', 'text/html; charset=utf-8'],
    '/bare': ['index.html', 'text/html; charset=utf-8'],
    '/roundtrip.js': ['roundtrip.js', 'text/javascript; charset=utf-8'],
};
// Only one program runs at a time; this is its run: the side, the program's process and start
// time, what it has told so far, and what settles its report.
let current = null;

function configFor(run) {
    const config = { ...pageConfig, cases: run.kind === 'full' };
    if (run.kind !== 'full' || run.round !== 1) config.leakCalls = 0;
    if (run.side === 'ours' && run.kind === 'full') {
        let invokeKey = null;
        try {
            invokeKey = readInvokeKey(run.pid);
        } catch (error) {
            console.error(`could not read the client's invoke key: ${error.message}`);
        }
        config.invokeKey = invokeKey;
    }
    return config;
}

function readBody(request) {
    return new Promise((resolveBody) => {
        const chunks = [];
        request.on('data', (chunk) => chunks.push(chunk));
        request.on('end', () => {
            try {
                resolveBody(JSON.parse(Buffer.concat(chunks).toString('utf8')));
            } catch {
                resolveBody(null);
            }
        });
    });
}

async function serve(request, response) {
    const arrived = performance.now();
    const path = new URL(request.url, 'https://localhost').pathname;
    if (options.verbose) console.log(`service: ${request.method} ${request.url}`);
    const send = (status, type, body) => {
        response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
        response.end(body);
    };
    const run = current;
    if (request.method === 'GET' && files[path]) {
        const [file, type] = files[path];
        send(200, type, readFileSync(join(here, 'page', file)));
    } else if (request.method === 'GET' && path === '/config' && run) {
        send(200, 'application/json', JSON.stringify(configFor(run)));
    } else if (request.method === 'POST' && path === '/started') {
        request.resume();
        if (run && run.startup === null) run.startup = arrived - run.spawned;
        send(204, 'text/plain', '');
    } else if (request.method === 'POST' && (path === '/loaded' || path === '/memory')) {
        const body = await readBody(request);
        // The page waits for this answer, so the reading sees it at rest.
        if (run) {
            await sleep(settle);
            const phase = path === '/loaded' ? 'loaded' : body?.phase;
            if (phase === 'loaded' && options.pin) pinProcesses(run.pid);
            if (phase === 'loaded' || phase === 'before' || phase === 'after') {
                run.memory[phase] = memoryOf(run.pid);
                if (phase === 'after') run.leak = body;
            }
        }
        send(204, 'text/plain', '');
    } else if (request.method === 'POST' && path === '/cpu') {
        // Read as the page asks, before its first timed call of a case and after its last.
        const body = await readBody(request);
        if (run && body && typeof body.name === 'string') {
            const reading = processorTimeOf(run.pid);
            if (body.phase === 'start') {
                run.cpu.set(body.name, { start: reading });
            } else if (body.phase === 'end' && run.cpu.has(body.name) && body.calls > 0) {
                const { start } = run.cpu.get(body.name);
                run.cpu.set(body.name, processorTimePerCall(start, reading, body.calls));
            }
        }
        send(204, 'text/plain', '');
    } else if (request.method === 'POST' && path === '/report') {
        const body = await readBody(request);
        send(204, 'text/plain', '');
        if (body) run?.settle(body);
    } else {
        send(404, 'text/plain', 'not found');
    }
}

async function startService() {
    const server = createServer({
        cert: readFileSync(join(caDir, 'service.crt')),
        key: readFileSync(join(caDir, 'service.key')),
    }, (request, response) => {
        serve(request, response).catch((error) => {
            console.error(`service: ${error.message}`);
            if (!response.headersSent) response.writeHead(500);
            response.end();
        });
    });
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

// ---- one run of one side ----

const sleep = (ms) => new Promise((resolveSleep) => setTimeout(resolveSleep, ms));

// Ends the program and waits until the engine processes it started have ended too, so that
// none of them still runs (or writes to the profile) while the next run is measured.
async function endTree(child) {
    if (!child || child.pid === undefined) return;
    const running = child.exitCode === null && child.signalCode === null;
    // A process is known by its id and its start time, so that an id taken again by another
    // process is never mistaken for one of ours.
    const startOf = (pid) => {
        const stat = readProc(`/proc/${pid}/stat`);
        return stat ? stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19] : null;
    };
    const members = running
        ? processTree(child.pid).slice(1).map((pid) => ({ pid, start: startOf(pid) })) : [];
    if (running) {
        const exited = once(child, 'exit');
        child.kill('SIGTERM');
        await exited;
    }
    const alive = ({ pid, start }) => start !== null && startOf(pid) === start;
    for (let waited = 0; members.some(alive) && waited < 5000; waited += 50) await sleep(50);
    for (const member of members.filter(alive)) {
        try {
            process.kill(member.pid, 'SIGKILL');
        } catch {
            // It ended meanwhile.
        }
    }
}

// Runs one side until its page reports: a "full" run (every case) or a "launch" (start-up and
// memory after load only).
async function runSide(side, kind, display, round) {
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
    const run = { side, kind, round, startup: null, memory: {}, cpu: new Map(), leak: null,
        report: null };
    const output = [];
    let child;
    let timer;
    try {
        const report = await new Promise((resolvePromise, reject) => {
            run.settle = (body) => {
                if (body.side === side) {
                    resolvePromise(body);
                } else {
                    reject(new Error(`${side}: the page ran as "${body.side}": ${body.error}`));
                }
            };
            current = run;
            run.spawned = performance.now();
            child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
            run.pid = child.pid;
            const keep = (chunk) => {
                output.push(chunk.toString('utf8'));
                if (options.verbose) process.stdout.write(`${side}: ${chunk}`);
                if (output.length > 200) output.shift();
            };
            child.stdout.on('data', keep);
            child.stderr.on('data', keep);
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
        run.report = report;
        return run;
    } finally {
        clearTimeout(timer);
        current = null;
        await endTree(child);
        rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    }
}

// ---- the run ----

function describeMachine() {
    const cores = cpus();
    return { cpus: cores.length, model: cores[0]?.model ?? '?', loadavg: loadavg() };
}

const started = [];
let server;
try {
    server = await startService();
    const display = process.env.DISPLAY || await startDisplay(started);
    console.log(`service https://localhost:${port}, display ${display}, ${rounds} round(s) of ` +
        `${pageConfig.iterations} samples after ${pageConfig.warmup} warm-up calls and ` +
        `${pageConfig.warmupMs} ms per case, ` +
        `each sample at least ${pageConfig.sampleMs} ms of consecutive calls, ` +
        `${pageConfig.inFlight} in flight, ` +
        `large size ${pageConfig.size} bytes, ${pageConfig.leakCalls} calls between the memory ` +
        `readings (first round), ${launches} start-up run(s) per side and round`);
    if (options.client && sides.includes('ours') &&
        !readFileSync(options.client).includes(`localhost:${port}`)) {
        console.log(`warning: ${options.client} does not mention localhost:${port}; ` +
            `build it with -DVELTRUM_FRONTEND_HOST=localhost:${port}`);
    }
    const machineBefore = describeMachine();
    const runs = [];
    for (let round = 1; round <= rounds; ++round) {
        // Bare first in odd rounds, ours first in even ones: a machine that grows slower or
        // faster during the run moves both sides alike.
        for (const side of round % 2 === 1 ? sides : [...sides].reverse()) {
            runs.push({ side, round, kind: 'full',
                run: await runSide(side, 'full', display, round) });
            console.log(`round ${round}: ${side} done`);
        }
        for (let launch = 0; launch < launches; ++launch) {
            for (const side of sides) {
                runs.push({ side, round, kind: 'launch',
                    run: await runSide(side, 'launch', display, round) });
            }
        }
        if (launches > 0) console.log(`round ${round}: ${launches} start-up run(s) done`);
    }
    const config = { ...pageConfig, rounds, launches };
    const pooled = pool(runs, config);
    console.log();
    printTable(pooled);
    const figures = {
        label: options.label,
        date: new Date().toISOString(),
        machine: { ...machineBefore, loadavgAfter: loadavg() },
        config,
        rows: pooled.rows,
        notes: pooled.notes,
        // What each full run read of the programs' memory, process by process.
        memory: runs.filter(({ kind }) => kind === 'full').map(({ side, round, run }) => ({
            side, round, ...run.memory, leak: run.leak,
        })),
    };
    if (options.json) {
        writeFileSync(options.json, `${JSON.stringify(figures, null, 2)}\n`);
        console.log(`figures: ${options.json}`);
    }
    writeChart(figures, options.json);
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
