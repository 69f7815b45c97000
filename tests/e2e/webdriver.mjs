// A small W3C WebDriver client for the engine's own WebDriver server (WebKitWebDriver, from
// Debian's webkit2gtk-driver), as a QA engineer's tool would use it: plain HTTP and JSON.
//
//   const driver = await Driver.start({ env });          // WebKitWebDriver on a free port
//   const session = await driver.newSession({ binary: '/usr/bin/veltrum' });
//   const button = await session.findElement('css selector', '#go');
//   await session.click(button);
//   const version = await session.executeAsync('...');
//   await session.delete();
//   await driver.stop();
//
// The driver starts the client itself (the binary named in the capabilities) with the driver's
// own environment, to which it adds the address of its inspector connection.

import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export const DRIVER_BINARY = 'WebKitWebDriver';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// A port that was free a moment ago: the driver takes its port only from its command line.
function freePort() {
    return new Promise((resolve, reject) => {
        const server = createServer();
        server.once('error', reject);
        server.listen({ host: '127.0.0.1', port: 0 }, () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// A failure answered by the driver: the W3C error code and message.
export class WebDriverError extends Error {
    constructor(status, value) {
        super(`${value?.error ?? `HTTP ${status}`}: ${value?.message ?? ''}`);
        this.error = value?.error ?? null;
        this.status = status;
    }
}

export class Driver {
    static async start({ env }) {
        const port = await freePort();
        const driver = new Driver(port, env);
        await driver.ready;
        return driver;
    }

    constructor(port, env) {
        this.base = `http://127.0.0.1:${port}`;
        this.output = '';
        this.process = spawn(DRIVER_BINARY, [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
        // 'exit', not 'close': the client that the driver started shares its output pipes.
        this.exited = new Promise((resolve) => this.process.once('exit', resolve));
        process.once('exit', () => this.process.kill('SIGKILL'));
        for (const stream of [this.process.stdout, this.process.stderr]) {
            stream.setEncoding('utf8').on('data', (text) => { this.output += text; });
        }
        this.ready = this.listening();
    }

    // The driver says nowhere that it listens, so its status is asked until it answers; each
    // try waits for the refused connection, and the wait ends when the driver ends.
    async listening() {
        let ended = null;
        this.exited.then((code) => { ended = code; });
        this.process.once('error', (error) => { ended = error.message; });
        for (let attempt = 0; ; attempt += 1) {
            if (ended !== null) {
                throw new Error(`${DRIVER_BINARY} ended (${ended}) before it listened: ${this.output}`);
            }
            try {
                await this.request('GET', '/status');
                return;
            } catch (error) {
                if (error instanceof WebDriverError || attempt > 400) throw error;
                await new Promise((resolve) => setTimeout(resolve, 25));
            }
        }
    }

    async request(method, path, body) {
        const response = await fetch(`${this.base}${path}`, {
            method,
            headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const text = await response.text();
        const parsed = text ? JSON.parse(text) : {};
        if (!response.ok) throw new WebDriverError(response.status, parsed.value);
        return parsed.value;
    }

    // A session on a new run of `binary`; `args` are its command-line arguments.
    async newSession({ binary, args = [] }) {
        const value = await this.request('POST', '/session', {
            capabilities: {
                alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
            },
        });
        return new Session(this, value.sessionId, value.capabilities);
    }

    async stop() {
        if (this.process.exitCode === null && this.process.signalCode === null) {
            this.process.kill('SIGTERM');
        }
        await this.exited;
    }
}

export class Session {
    constructor(driver, id, capabilities) {
        this.driver = driver;
        this.id = id;
        this.capabilities = capabilities;
    }

    command(method, path, body) {
        return this.driver.request(method, `/session/${this.id}${path}`, body);
    }

    url() {
        return this.command('GET', '/url');
    }

    title() {
        return this.command('GET', '/title');
    }

    // The element's reference, for click() and the other element commands.
    async findElement(using, value) {
        const found = await this.command('POST', '/element', { using, value });
        return found[ELEMENT_KEY];
    }

    click(element) {
        return this.command('POST', `/element/${element}/click`, {});
    }

    text(element) {
        return this.command('GET', `/element/${element}/text`);
    }

    execute(script, args = []) {
        return this.command('POST', '/execute/sync', { script, args });
    }

    // The script's last argument is the callback that settles the command.
    executeAsync(script, args = []) {
        return this.command('POST', '/execute/async', { script, args });
    }

    delete() {
        return this.command('DELETE', '');
    }
}
