// End-to-end harness: the real client binary in a real web engine, on a private X display,
// against the local HTTPS service that stands in for the online service.
//
// How to write a scenario
// -----------------------
// A test file (tests/e2e/<topic>.test.mjs) starts one suite: one Xvfb, one openbox and the
// local service on the port the client was built for. A scenario installs the page(s) it
// needs, launches the client, and awaits what the page reports:
//
//   import { test, before, after } from 'node:test';
//   import assert from 'node:assert/strict';
//   import { startSuite, scenarioPage } from './harness.mjs';
//
//   let suite;
//   before(async () => { suite = await startSuite(); });
//   after(() => suite?.close());
//
//   test('the page can add', { skip: clientMissing() }, async () => {
//       suite.reset({ '/app': scenarioPage({ script: `report({ type: 'sum', value: 1 + 1 });` }) });
//       const client = suite.launch();
//       const { data } = await client.until(suite.service.nextReport({ type: 'sum' }));
//       assert.equal(data.value, 2);
//       await client.closeAndWait();   // closes the window through the window manager
//   });
//
// - Pages call report(data) (defined by scenarioPage) to POST JSON to the service; tests await
//   service.nextReport(match) and service.nextRequest(match). A match is an object of fields
//   (strings, numbers or RegExps) or a predicate. "Next" means the earliest one not yet taken
//   by an earlier await since the last reset, so a report that arrived before the await is not
//   lost. Another origin for frames and fetches: service.crossOrigin with service.crossRoute().
// - client.until(promise) fails at once, with the client's exit code and error output, when the
//   client ends before the promise settles. Wrap every await on the page in it.
// - client.window() resolves with the client's top-level window once the window manager
//   manages it: title(), clientSize(), geometry() and frameGeometry() (xwininfo), states() and
//   statesUntil(test) (_NET_WM_STATE, with a guard timeout), exists(), close()
//   (WM_DELETE_WINDOW through the window manager), gone(). suite.display.xdotool(...) moves and
//   clicks the pointer.
// - Menus: suite.withMappedWindows(page, async ({ client, window, maps }) => ...) runs a client
//   of `page` that has reported { type: 'ready' } while `maps` (display.watchMaps()) sees every
//   window mapped and unmapped, such as popup menus (maps.nextPopupMenu(pid), maps.unmapped(id)).
// - Each launch gets a fresh profile (HOME and XDG_DATA_HOME in a temporary folder) unless it is
//   given one: `const profile = suite.profile(); suite.launch({ profile }); ... again`.
// - Waits are for events. The service's waiters carry a guard timeout only so that a broken
//   client fails the test instead of hanging it.
// - The suite ends clients that a test left running; still, end them in the test (closeAndWait)
//   so that the exit code is checked.
//
// Environment (set by ctest): VELTRUM_BINARY, the client; VELTRUM_TEST_PORT, the port of the
// frontend host the client was built for; VELTRUM_DEV_CA_DIR (optional), the folder of
// scripts/dev-ca.sh.

import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startService } from '../service/service.mjs';
import { Display } from './x11.mjs';

export { scenarioPage, demoPage } from '../service/service.mjs';
export { Display, Window, runTool } from './x11.mjs';

export const CLIENT_TITLE = 'ZVK Veltrum';
export const PROFILE_FOLDER = 'no.kestrelwerk.veltrum';

export function clientBinary() {
    return process.env.VELTRUM_BINARY || null;
}

// The sanitizer settings of the test run (scripts/sanitize.sh sets them), which the client and
// the programs it starts must see; nothing else of the test's own environment reaches them.
export function sanitizerEnv() {
    const names = ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'TSAN_OPTIONS'];
    return Object.fromEntries(names.filter((name) => process.env[name] !== undefined)
        .map((name) => [name, process.env[name]]));
}

// True when the client is a sanitizer build (scripts/sanitize.sh e2e sets VELTRUM_SANITIZED).
// Its allocator holds freed memory back (AddressSanitizer's quarantine, 256 MiB by default), so
// its resident set says nothing about what the client keeps; LeakSanitizer checks that at exit.
export function sanitizedClient() {
    return Boolean(process.env.VELTRUM_SANITIZED);
}

export function testPort() {
    const port = Number(process.env.VELTRUM_TEST_PORT);
    return Number.isInteger(port) && port > 0 ? port : null;
}

// For { skip: clientMissing() } on tests that need the client: false when it can run, else
// the reason it cannot.
export function clientMissing() {
    const binary = clientBinary();
    if (!binary) return 'VELTRUM_BINARY is not set (run through ctest or ./test.sh)';
    if (!existsSync(binary)) return `no client at ${binary}`;
    if (!testPort()) return 'VELTRUM_TEST_PORT is not set (the client must be built for localhost:<port>)';
    return false;
}

// A temporary profile: HOME, with XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR inside it. The client keeps its web profile in <dataHome>/no.kestrelwerk.veltrum.
export class Profile {
    constructor(root) {
        this.root = root;
        this.home = root;
        this.dataHome = join(root, 'data');
        this.configHome = join(root, 'config');
        this.cacheHome = join(root, 'cache');
        this.runtimeDir = join(root, 'runtime');
        for (const dir of [this.dataHome, this.configHome, this.cacheHome, this.runtimeDir]) {
            mkdirSync(dir, { recursive: true, mode: 0o700 });
        }
    }

    get clientFolder() {
        return join(this.dataHome, PROFILE_FOLDER);
    }

    get env() {
        return {
            HOME: this.home,
            XDG_DATA_HOME: this.dataHome,
            XDG_CONFIG_HOME: this.configHome,
            XDG_CACHE_HOME: this.cacheHome,
            XDG_RUNTIME_DIR: this.runtimeDir,
        };
    }
}

// One run of the client binary.
export class Client {
    constructor({ binary, env, display }) {
        this.display = display;
        this.stdout = '';
        this.stderr = '';
        this.process = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
        this.pid = this.process.pid;
        this.process.stdout.setEncoding('utf8').on('data', (text) => { this.stdout += text; });
        this.process.stderr.setEncoding('utf8').on('data', (text) => { this.stderr += text; });
        // Resolves with { code, signal, stdout, stderr } once the process has ended and its
        // output streams are drained.
        this.exited = new Promise((resolve) => {
            this.process.once('error', (error) => {
                this.stderr += `could not start ${binary}: ${error.message}\n`;
                resolve({ code: null, signal: null, stdout: this.stdout, stderr: this.stderr });
            });
            this.process.once('close', (code, signal) =>
                resolve({ code, signal, stdout: this.stdout, stderr: this.stderr }));
        });
        this.ended = false;
        this.exited.then(() => { this.ended = true; });
        // A client must not outlive the test process that started it.
        const stop = () => { if (!this.ended) this.process.kill('SIGKILL'); };
        process.once('exit', stop);
        this.exited.then(() => process.off('exit', stop));
    }

    describeExit({ code, signal, stderr }) {
        const how = signal ? `signal ${signal}` : `exit code ${code}`;
        return `the client ended (${how}) first; its error output:\n${stderr || '(none)'}`;
    }

    // The promise's result, or a failure as soon as the client ends before it settles.
    until(promise) {
        const ended = this.exited.then((result) => { throw new Error(this.describeExit(result)); });
        ended.catch(() => {});
        return Promise.race([promise, ended]);
    }

    // The client's top-level window, once the window manager manages it.
    window() {
        if (!this.windowPromise) {
            const abandon = this.exited.then((result) => new Error(this.describeExit(result)));
            this.windowPromise = this.display.findWindow({ pid: this.pid }, { abandon });
        }
        return this.windowPromise;
    }

    // Closes the window through the window manager and resolves with the exit record.
    async closeAndWait() {
        const window = await this.window();
        await window.close();
        return this.exited;
    }

    kill() {
        if (!this.ended) this.process.kill('SIGKILL');
        return this.exited;
    }
}

export class Suite {
    constructor({ display, service }) {
        this.display = display;
        this.service = service;
        this.clients = [];
        this.profiles = [];
    }

    // A fresh temporary profile; removed when the suite closes.
    profile() {
        const profile = new Profile(mkdtempSync(join(tmpdir(), 'veltrum-e2e-')));
        this.profiles.push(profile);
        return profile;
    }

    // Empties the service's request and report lists and installs the routes of the scenario:
    // { '/app': html, '/other': { status, type, headers, body } or a handler, ... }.
    // Routes under `cross` go to the cross-origin listener.
    reset(routes = {}, cross = {}) {
        this.service.reset();
        for (const [path, content] of Object.entries(routes)) this.service.route(path, content);
        for (const [path, content] of Object.entries(cross)) this.service.crossRoute(path, content);
        return this.service;
    }

    // Starts the client on the suite's display with an isolated profile. `env` adds to or, with
    // undefined values, removes from its environment (e.g. { DISPLAY: undefined }).
    launch({ profile = this.profile(), env = {}, binary = clientBinary() } = {}) {
        const full = {
            PATH: process.env.PATH,
            LANG: 'C.UTF-8',
            ...this.display.clientEnv,
            // No accessibility bus in the test session; without this GTK warns on every start.
            NO_AT_BRIDGE: '1',
            ...sanitizerEnv(),
            ...profile.env,
            ...env,
        };
        for (const key of Object.keys(full)) if (full[key] === undefined) delete full[key];
        const client = new Client({ binary, env: full, display: this.display });
        client.profile = profile;
        this.clients.push(client);
        return client;
    }

    // Serves `page` at /app, watches the windows the display maps (popup menus among them) from
    // before the client starts, and runs `body` with the client once its page has reported
    // { type: 'ready' }, its window and the watch, which ends with `body`.
    async withMappedWindows(page, body) {
        this.reset({ '/app': page });
        const maps = this.display.watchMaps();
        try {
            const client = this.launch();
            const window = await client.until(client.window());
            await client.until(this.service.nextReport({ type: 'ready' }));
            await client.until(maps.started);
            return await body({ client, window, maps });
        } finally {
            maps.stop();
        }
    }

    async close() {
        await Promise.all(this.clients.map((client) => client.kill()));
        await this.service?.close();
        this.display?.stop();
        for (const profile of this.profiles) rmSync(profile.root, { recursive: true, force: true });
    }
}

// Starts a display with its window manager and the local service on the test port (or on
// `port`; 0 picks a free one, for suites that do not launch the client). `screen` is Xvfb's
// screen, WIDTHxHEIGHTxDEPTH.
export async function startSuite({ port = testPort() ?? 0, screen } = {}) {
    const display = await Display.start(screen ? { screen } : {});
    let service;
    try {
        service = await startService({ port });
    } catch (error) {
        display.stop();
        if (error.code === 'EADDRINUSE') {
            throw new Error(`port ${port} is taken; e2e suites share it and must run one at a ` +
                'time (node --test --test-concurrency=1)');
        }
        throw error;
    }
    return new Suite({ display, service });
}
