// A private X display for a test suite (Xvfb with the openbox window manager) and the window
// queries the tests make on it, through the standard X tools (xprop, xwininfo, wmctrl).
// Everything waits for X events (openbox's start-up command, PropertyNotify on the root
// window's client list), never for time.

import { spawn, execFile } from 'node:child_process';
import { EventEmitter } from 'node:events';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// Runs a tool to its end and resolves with { code, stdout, stderr }; never rejects on a
// non-zero exit, since some queries (xwininfo of a gone window) fail on purpose. The tool's
// standard input is `input`, then end of file.
export function runTool(command, args, { env = process.env, input = '' } = {}) {
    return new Promise((resolve, reject) => {
        const child = execFile(command, args, { env, encoding: 'utf8' }, (error, stdout, stderr) => {
            if (error && typeof error.code !== 'number') {
                reject(new Error(`${command} could not run: ${error.message}`));
                return;
            }
            resolve({ code: error ? error.code : 0, stdout, stderr });
        });
        // A tool that never reads its input may have ended already; that is not a failure.
        child.stdin.on('error', () => {});
        child.stdin.end(input);
    });
}

// Resolves with the first line of a stream that satisfies the test, or rejects when the stream
// ends (the process died) before one came.
function firstLine(stream, test, what) {
    return new Promise((resolve, reject) => {
        const lines = createInterface({ input: stream });
        const seen = [];
        lines.on('line', (line) => {
            seen.push(line);
            const result = test(line);
            if (result !== undefined && result !== false) {
                lines.removeAllListeners('close');
                resolve(result);
            }
        });
        lines.on('close', () =>
            reject(new Error(`${what} ended before it was ready: ${seen.join(' | ') || 'no output'}`)));
    });
}

function parseWindowIds(line) {
    return [...line.matchAll(/0x[0-9a-f]+/gi)].map((match) => Number.parseInt(match[0], 16));
}

// The title in xprop's output: _NET_WM_NAME when set, else WM_NAME.
function parseTitle(xpropOutput) {
    const match = /^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$/m.exec(xpropOutput) ??
        /^WM_NAME\([A-Z_]+\) = "(.*)"$/m.exec(xpropOutput);
    return match ? match[1].replace(/\\(.)/g, '$1') : null;
}

// The atoms of an xprop line or output for _NET_WM_STATE, without the "_NET_WM_STATE_" prefix.
function parseStates(text) {
    return [...text.matchAll(/_NET_WM_STATE_([A-Z_]+)/g)].map((match) => match[1]);
}

// xwininfo's view of one window: its inside in root coordinates, its border width, and the ids
// of its root and parent windows (from -tree).
async function windowGeometry(display, id) {
    const { code, stdout, stderr } = await runTool('xwininfo', ['-id', hexId(id), '-tree', '-stats'],
        { env: display.env });
    if (code !== 0) throw new Error(`xwininfo ${hexId(id)}: ${stderr.trim()}`);
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
    const windowId = (label) => Number.parseInt(new RegExp(`${label} window id: (0x[0-9a-f]+)`).exec(stdout)[1], 16);
    return {
        x: number('Absolute upper-left X'),
        y: number('Absolute upper-left Y'),
        width: number('Width'),
        height: number('Height'),
        border: number('Border width'),
        root: windowId('Root'),
        parent: windowId('Parent'),
    };
}

export function hexId(id) {
    return `0x${id.toString(16)}`;
}

// One running X server with a window manager. `env` is the environment for X clients on it.
export class Display extends EventEmitter {
    static async start({ screen = '1280x1024x24' } = {}) {
        const display = new Display();
        // If the test process ends without closing the display (a crash, a failed hook), the
        // X server and window manager must not outlive it.
        process.once('exit', () => display.stop());
        try {
            await display.startServer(screen);
            await display.startWindowManager();
            await display.watchClientList();
        } catch (error) {
            display.stop();
            throw error;
        }
        return display;
    }

    constructor() {
        super();
        this.processes = [];
        this.clients = [];
        this.setMaxListeners(100);
    }

    get env() {
        return { ...process.env, DISPLAY: this.name };
    }

    // What the client needs of the display in its environment.
    get clientEnv() {
        return { DISPLAY: this.name };
    }

    spawn(command, args, stdio) {
        const child = spawn(command, args, { env: this.name ? this.env : process.env, stdio });
        this.processes.push(child);
        return child;
    }

    // Xvfb picks a free display number itself and writes it to the descriptor -displayfd names
    // once it accepts connections.
    async startServer(screen) {
        const server = this.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten',
            'tcp', '-noreset'], ['ignore', 'ignore', 'pipe', 'pipe']);
        const failed = new Promise((resolve, reject) => server.once('error', reject));
        const number = await Promise.race([
            firstLine(server.stdio[3], (line) => /^\d+$/.test(line.trim()) && line.trim(), 'Xvfb'),
            failed,
        ]);
        server.stdio[2].resume();
        this.name = `:${number}`;
    }

    // Openbox runs its --startup command once it manages the screen. Its configuration is the
    // system's, without the animation of minimising and restoring: while a restored window still
    // grows out of the task bar, a click meant for it lands on the desktop and opens the window
    // manager's own menu, which then takes every key and click of the tests after it.
    async startWindowManager() {
        const args = ['--sm-disable', '--startup', 'echo openbox-ready'];
        const system = '/etc/xdg/openbox/rc.xml';
        if (existsSync(system)) {
            this.configDir = mkdtempSync(join(tmpdir(), 'veltrum-openbox-'));
            const config = join(this.configDir, 'rc.xml');
            writeFileSync(config, readFileSync(system, 'utf8')
                .replace(/<animateIconify>\s*yes\s*<\/animateIconify>/, '<animateIconify>no</animateIconify>'));
            args.push('--config-file', config);
        }
        const manager = this.spawn('openbox', args, ['ignore', 'pipe', 'pipe']);
        manager.stderr.resume();
        const failed = new Promise((resolve, reject) => manager.once('error', reject));
        await Promise.race([
            firstLine(manager.stdout, (line) => line.trim() === 'openbox-ready', 'openbox'),
            failed,
        ]);
        manager.stdout.resume();
    }

    // xprop prints the root window's _NET_CLIENT_LIST now and on every change of it; each print
    // updates `clients` (the managed top-level windows) and emits 'clients'.
    async watchClientList() {
        const spy = this.spawn('xprop', ['-root', '-spy', '_NET_CLIENT_LIST'],
            ['ignore', 'pipe', 'pipe']);
        spy.stderr.resume();
        const lines = createInterface({ input: spy.stdout });
        await new Promise((resolve, reject) => {
            lines.on('line', (line) => {
                if (!line.startsWith('_NET_CLIENT_LIST')) return;
                this.clients = parseWindowIds(line);
                this.emit('clients', this.clients);
                resolve();
            });
            lines.once('close', () => reject(new Error('xprop ended before it listed the clients')));
        });
    }

    // The properties of a window that identify it: the process id its owner announced in
    // _NET_WM_PID (null when it announced none) and its title.
    async windowFacts(id) {
        const { stdout } = await runTool('xprop', ['-id', hexId(id), '_NET_WM_PID', '_NET_WM_NAME',
            'WM_NAME'], { env: this.env });
        const pid = /^_NET_WM_PID\(CARDINAL\) = (\d+)$/m.exec(stdout);
        return { pid: pid ? Number(pid[1]) : null, title: parseTitle(stdout) };
    }

    // Resolves with the first managed top-level window that matches { pid, title } (either or
    // both), as soon as the window manager lists it. Rejects when `abandon` settles first (for
    // example, the process ended) or, as a guard against a hang, after guardMs.
    //
    // Every listed window is examined again on each change of the list: the X server hands a
    // new client the ids of one that has gone, so a window that did not match (a client that is
    // ending) can come back under the same id as the window sought.
    findWindow(match, { abandon, guardMs = 30_000 } = {}) {
        return new Promise((resolve, reject) => {
            let done = false;
            const examining = new Set();
            const finish = (settle, value) => {
                if (done) return;
                done = true;
                clearTimeout(timer);
                this.off('clients', examine);
                settle(value);
            };
            const examine = async (ids) => {
                for (const id of ids) {
                    if (done || examining.has(id)) continue;
                    examining.add(id);
                    const facts = await this.windowFacts(id);
                    examining.delete(id);
                    if ((match.pid === undefined || facts.pid === match.pid) &&
                        (match.title === undefined || facts.title === match.title)) {
                        finish(resolve, new Window(this, id));
                    }
                }
            };
            const timer = setTimeout(() => finish(reject, new Error(
                `no window matching ${JSON.stringify(match)} within ${guardMs} ms`)), guardMs);
            this.on('clients', examine);
            examine(this.clients);
            abandon?.then((reason) => finish(reject, reason), (reason) => finish(reject, reason));
        });
    }

    // Resolves once the window is no longer managed (destroyed or unmapped).
    windowGone(id) {
        return new Promise((resolve) => {
            const examine = (ids) => {
                if (ids.includes(id)) return;
                this.off('clients', examine);
                resolve();
            };
            this.on('clients', examine);
            examine(this.clients);
        });
    }

    // Runs xdotool on this display (mouse moves and clicks); fails on a non-zero exit.
    async xdotool(...args) {
        const { code, stderr } = await runTool('xdotool', args.map(String), { env: this.env });
        if (code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${stderr.trim()}`);
    }

    // The id of the window the window manager says is active (_NET_ACTIVE_WINDOW), or null.
    async activeWindow() {
        const { stdout } = await runTool('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env: this.env });
        const ids = parseWindowIds(stdout);
        return ids.length > 0 ? ids[0] : null;
    }

    // Starts watching the windows that programs map as direct children of the root window
    // (xev on the root's substructure): popup menus, which the window manager never lists,
    // are among them. Start it before the client, whose own window then proves that it
    // listens (MapWatcher.started); stop() it when done.
    watchMaps() {
        return new MapWatcher(this);
    }

    stop() {
        for (const child of this.processes.reverse()) {
            if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
        }
        this.processes = [];
        if (this.configDir) rmSync(this.configDir, { recursive: true, force: true });
        this.configDir = undefined;
    }
}

// A top-level window on a Display.
export class Window {
    constructor(display, id) {
        this.display = display;
        this.id = id;
    }

    get hex() {
        return hexId(this.id);
    }

    // The window's title as the window manager shows it (_NET_WM_NAME, else WM_NAME).
    async title() {
        const { stdout } = await runTool('xprop', ['-id', this.hex, '_NET_WM_NAME', 'WM_NAME'],
            { env: this.display.env });
        return parseTitle(stdout);
    }

    // The window's class hint (WM_CLASS) as { instance, className }, or null when it has none.
    // Desktops match it against the StartupWMClass of the program's desktop entry.
    async wmClass() {
        const { stdout } = await runTool('xprop', ['-id', this.hex, 'WM_CLASS'], { env: this.display.env });
        const match = /^WM_CLASS\(STRING\) = "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"$/m.exec(stdout);
        return match ? { instance: match[1], className: match[2] } : null;
    }

    // The size of the client area: the application's own X window, inside the frame that the
    // window manager draws around it.
    async clientSize() {
        const { code, stdout, stderr } = await runTool('xwininfo', ['-id', this.hex],
            { env: this.display.env });
        if (code !== 0) throw new Error(`xwininfo ${this.hex}: ${stderr.trim()}`);
        return {
            width: Number(/Width: (\d+)/.exec(stdout)[1]),
            height: Number(/Height: (\d+)/.exec(stdout)[1]),
        };
    }

    // The window's rectangle on the screen (root coordinates, X pixels) as xwininfo reports it:
    // { x, y, width, height, parent } with the border left out, and the parent window's id.
    async geometry() {
        return windowGeometry(this.display, this.id);
    }

    // The rectangle of the frame that the window manager put around the window: the window's
    // ancestor just below the root window, border included.
    async frameGeometry() {
        let id = this.id;
        for (let depth = 0; depth < 32; depth++) {
            const geometry = await windowGeometry(this.display, id);
            if (geometry.parent === geometry.root) {
                return {
                    x: geometry.x - geometry.border, y: geometry.y - geometry.border,
                    width: geometry.width + 2 * geometry.border,
                    height: geometry.height + 2 * geometry.border,
                };
            }
            id = geometry.parent;
        }
        throw new Error(`no top-level ancestor of ${this.hex}`);
    }

    // The atoms of the window's _NET_WM_STATE, without the prefix: ['MAXIMIZED_VERT', ...].
    async states() {
        const { stdout } = await runTool('xprop', ['-id', this.hex, '_NET_WM_STATE'],
            { env: this.display.env });
        return parseStates(stdout);
    }

    // Resolves with the window's states once `test(states)` holds: checked now and on every
    // change of _NET_WM_STATE that the X server reports. Fails after guardMs, with the last
    // states seen, only so that a state that never comes fails the test instead of hanging it.
    statesUntil(test, { guardMs = 30_000 } = {}) {
        return new Promise((resolve, reject) => {
            const spy = this.display.spawn('xprop', ['-id', this.hex, '-spy', '_NET_WM_STATE'],
                ['ignore', 'pipe', 'pipe']);
            spy.stderr.resume();
            const lines = createInterface({ input: spy.stdout });
            let last = null;
            const stop = () => {
                clearTimeout(guard);
                lines.removeAllListeners('close');
                spy.kill('SIGTERM');
            };
            const guard = setTimeout(() => {
                stop();
                reject(new Error(`the states of ${this.hex} did not change as awaited within ` +
                    `${guardMs} ms; last seen: ${JSON.stringify(last)}`));
            }, guardMs);
            lines.on('line', (line) => {
                last = parseStates(line);
                if (test(last)) {
                    stop();
                    resolve(last);
                }
            });
            lines.once('close', () => {
                clearTimeout(guard);
                reject(new Error(`xprop stopped watching ${this.hex}`));
            });
        });
    }

    // Whether the X window still exists and the window manager still manages it.
    async exists() {
        const { code } = await runTool('xwininfo', ['-id', this.hex], { env: this.display.env });
        return code === 0 && this.display.clients.includes(this.id);
    }

    // Asks the window manager to close the window, as the close button does: it sends the
    // client WM_DELETE_WINDOW.
    async close() {
        const { code, stderr } = await runTool('wmctrl', ['-ic', this.hex], { env: this.display.env });
        if (code !== 0) throw new Error(`wmctrl -ic ${this.hex} failed: ${stderr.trim()}`);
    }

    gone() {
        return this.display.windowGone(this.id);
    }
}

// The windows mapped on a display's root window since the watcher started, in the order the X
// server reported them, each with its window type and owner process, as xprop reads them when
// the map is seen (a window already gone by then has neither and is marked `gone`). next() hands
// them out one at a time, so a map that happened before the await is not lost; unmapped(id)
// waits for a window to leave the screen again.
export class MapWatcher {
    constructor(display) {
        this.display = display;
        this.maps = [];
        this.waiters = [];
        this.unmaps = new Set();
        this.unmapWaiters = [];
        // xev ends a record's last line only when it prints the next one, so the output is
        // matched as a stream rather than line by line.
        this.buffer = '';
        this.process = display.spawn('xev', ['-root', '-event', 'substructure'],
            ['ignore', 'pipe', 'pipe']);
        this.process.stderr.resume();
        // xev prints nothing until the first window changes on the root window; its first
        // output therefore proves that it has selected the events.
        this.started = new Promise((resolve, reject) => {
            this.process.once('error', reject);
            this.process.stdout.once('data', () => resolve());
        });
        this.process.stdout.setEncoding('utf8').on('data', (text) => this.read(text));
        this.pending = Promise.resolve();
    }

    read(text) {
        this.buffer += text;
        // Each record's second line names the window and ends in a field of its kind, so a
        // record cut off by the end of the buffer does not match yet.
        const pattern = /(MapNotify|UnmapNotify) event[^\n]*\n\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+), (?:override (YES|NO)|from_configure)/g;
        let match;
        let end = 0;
        while ((match = pattern.exec(this.buffer)) !== null) {
            end = pattern.lastIndex;
            const id = Number.parseInt(match[2], 16);
            if (match[1] === 'UnmapNotify') {
                this.unmaps.add(id);
                this.serveUnmaps();
                continue;
            }
            // A map again after an unmap starts a new appearance of the window.
            this.unmaps.delete(id);
            const override = match[3] === 'YES';
            // Facts are read in the order the maps came, so the list keeps the X server's order.
            this.pending = this.pending.then(() => this.describe(id, override));
        }
        if (end > 0) this.buffer = this.buffer.slice(end);
    }

    async describe(id, override) {
        const { code, stdout } = await runTool('xprop', ['-id', hexId(id), '_NET_WM_WINDOW_TYPE',
            '_NET_WM_PID'], { env: this.display.env });
        const types = [...stdout.matchAll(/_NET_WM_WINDOW_TYPE_([A-Z_]+)/g)].map((m) => m[1]);
        const pid = /^_NET_WM_PID\(CARDINAL\) = (\d+)$/m.exec(stdout);
        const map = { id, hex: hexId(id), override, types, pid: pid ? Number(pid[1]) : null };
        if (code !== 0) map.gone = true;
        this.maps.push(map);
        this.serve();
    }

    serveUnmaps() {
        for (const waiter of [...this.unmapWaiters]) {
            if (!this.unmaps.has(waiter.id)) continue;
            this.unmapWaiters.splice(this.unmapWaiters.indexOf(waiter), 1);
            clearTimeout(waiter.timer);
            waiter.resolve();
        }
    }

    // Resolves once the window `id` (mapped since the watcher started) is unmapped: for a
    // popup menu, once it has closed and let go of the pointer and the keyboard. Fails after
    // guardMs, so that a menu that stays open fails the test instead of hanging it.
    unmapped(id, { guardMs = 30_000 } = {}) {
        return new Promise((resolve, reject) => {
            const waiter = { id, resolve };
            waiter.timer = setTimeout(() => {
                this.unmapWaiters.splice(this.unmapWaiters.indexOf(waiter), 1);
                reject(new Error(`window ${hexId(id)} was not unmapped within ${guardMs} ms`));
            }, guardMs);
            this.unmapWaiters.push(waiter);
            this.serveUnmaps();
        });
    }

    serve() {
        for (const waiter of [...this.waiters]) {
            const index = this.maps.findIndex((map, i) => !map.taken && waiter.match(map));
            if (index < 0) continue;
            this.maps[index].taken = true;
            this.waiters.splice(this.waiters.indexOf(waiter), 1);
            clearTimeout(waiter.timer);
            waiter.resolve(this.maps[index]);
        }
    }

    // The earliest map not yet taken that satisfies `match(map)`; fails after guardMs so that a
    // menu that never opens fails the test instead of hanging it.
    next(match = () => true, { guardMs = 30_000 } = {}) {
        return new Promise((resolve, reject) => {
            const waiter = { match, resolve };
            waiter.timer = setTimeout(() => {
                this.waiters.splice(this.waiters.indexOf(waiter), 1);
                const seen = this.maps.map((map) => JSON.stringify(map)).join(', ') || 'none';
                reject(new Error(`no window was mapped that matched within ${guardMs} ms; ` +
                    `mapped: ${seen}`));
            }, guardMs);
            this.waiters.push(waiter);
            this.serve();
        });
    }

    // The next popup menu that the process `pid` opens.
    nextPopupMenu(pid, options) {
        return this.next((map) => map.override && map.pid === pid &&
            (map.types.includes('POPUP_MENU') || map.types.includes('DROPDOWN_MENU')), options);
    }

    stop() {
        if (this.process.exitCode === null && this.process.signalCode === null) {
            this.process.kill('SIGTERM');
        }
    }
}
