// A headless Weston session for the client: a Wayland compositor with no screen and no input
// devices, optionally with XWayland for X11 clients. Nothing outside the compositor can move
// the pointer or press keys there, so the scenarios that run in it read what the client
// answers and compare it with what the page itself sees.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';

// Resolves with the first line of `stream` for which `pick` returns a value; rejects when the
// stream ends first.
function firstMatch(stream, pick, what) {
    return new Promise((resolve, reject) => {
        let buffer = '';
        const onData = (chunk) => {
            buffer += chunk;
            let end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                const value = pick(buffer.slice(0, end));
                buffer = buffer.slice(end + 1);
                if (value !== undefined) {
                    stream.off('data', onData);
                    resolve(value);
                    return;
                }
            }
        };
        stream.setEncoding('utf8').on('data', onData);
        stream.once('end', () => reject(new Error(`${what} ended before it was ready:\n${buffer}`)));
    });
}

export class WestonDisplay {
    // { xwayland: true } adds XWayland; `scale` is the output's scale factor.
    static async start({ xwayland = false, scale = 1, width = 1280, height = 1024 } = {}) {
        const display = new WestonDisplay();
        process.once('exit', () => display.stop());
        try {
            await display.startCompositor({ xwayland, scale, width, height });
        } catch (error) {
            display.stop();
            throw error;
        }
        return display;
    }

    // The compositor's socket lives in a runtime folder of its own; clients get its absolute
    // path, so that their own XDG_RUNTIME_DIR (the test profile's) does not matter.
    async startCompositor({ xwayland, scale, width, height }) {
        this.runtimeDir = mkdtempSync(join(tmpdir(), 'veltrum-weston-'));
        // XWayland puts its socket where every X server does; the folder may not exist yet.
        mkdirSync('/tmp/.X11-unix', { recursive: true, mode: 0o1777 });
        const args = ['--backend=headless-backend.so', '--socket=wayland-veltrum', '--idle-time=0',
            `--width=${width}`, `--height=${height}`, `--scale=${scale}`];
        if (xwayland) args.push('--xwayland');
        const env = { ...process.env, XDG_RUNTIME_DIR: this.runtimeDir };
        delete env.WAYLAND_DISPLAY;
        delete env.DISPLAY;
        this.process = spawn('weston', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
        this.log = '';
        this.process.stderr.on('data', (chunk) => { this.log += chunk; });
        const failed = once(this.process, 'error').then(([error]) => { throw error; });
        const exited = once(this.process, 'exit').then(([code]) => {
            throw new Error(`weston ended (exit code ${code}) before it was ready:\n${this.log}`);
        });
        // Weston loads its shell once the output is up; with XWayland it names the X display.
        const ready = firstMatch(this.process.stderr, (line) => {
            const match = /xserver listening on display (:\d+)/.exec(line);
            if (match) return match[1];
            if (!xwayland && /Loading module .*desktop-shell\.so/.test(line)) return null;
            return undefined;
        }, 'weston');
        this.xDisplay = (await Promise.race([ready, failed, exited])) ?? undefined;
        this.socket = join(this.runtimeDir, 'wayland-veltrum');
        this.name = this.xDisplay;
    }

    // What a client of this session gets: the Wayland socket and, with XWayland, the X display.
    get clientEnv() {
        return { WAYLAND_DISPLAY: this.socket, DISPLAY: this.xDisplay };
    }

    stop() {
        if (this.process && this.process.exitCode === null) this.process.kill('SIGTERM');
        if (this.runtimeDir) rmSync(this.runtimeDir, { recursive: true, force: true });
        this.runtimeDir = undefined;
    }
}
