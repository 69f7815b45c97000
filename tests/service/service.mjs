// The local HTTPS service that stands in for the online service, for the demo and the tests.
//
// It serves the app page at /app (the client asks for /app?desktopVersion=4), records every
// request it receives, and takes reports that pages send with
//   fetch('/__report', { method: 'POST', body: JSON.stringify({ type: 'loaded', ... }) })
// Tests replace the content of any path per scenario and await "the next request matching X" or
// "the next report matching Y" as promises; nothing here polls.
//
// Two listeners:
//   main   https://localhost:<port>    on 127.0.0.1 and ::1 (the client's frontend host)
//   cross  https://127.0.0.1:<port2>   another origin, for cross-origin frames and fetches
// Both answer /__report (with CORS, so a page of either origin may report to either).
//
// The certificate comes from scripts/dev-ca.sh: the service presents a certificate issued by
// the local development CA that the system trusts, so clients verify it like any other.

import https from 'node:https';
import { EventEmitter } from 'node:events';
import { readFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';

import { demoPage } from './pages.mjs';

export { demoPage, scenarioPage } from './pages.mjs';

// How long a waiter waits before it fails. It only guards against a hang; nothing waits for it.
const DEFAULT_GUARD_MS = 30_000;

// The folder that scripts/dev-ca.sh fills.
export function devCaDir(env = process.env) {
    if (env.VELTRUM_DEV_CA_DIR) return env.VELTRUM_DEV_CA_DIR;
    const dataHome = env.XDG_DATA_HOME || join(env.HOME || homedir(), '.local', 'share');
    return join(dataHome, 'veltrum-dev-ca');
}

export function loadCredentials(dir = devCaDir()) {
    try {
        return {
            key: readFileSync(join(dir, 'service.key')),
            cert: readFileSync(join(dir, 'service.crt')),
            ca: readFileSync(join(dir, 'ca.crt')),
        };
    } catch (error) {
        throw new Error(`no service certificate in ${dir} (run scripts/dev-ca.sh): ${error.message}`);
    }
}

// A list of events (requests or reports) that waiters take from in arrival order. Each event
// goes to at most one waiter, so two calls of next() with the same match get two different
// events, and an event that arrived before next() was called is still found.
class Feed {
    constructor(kind, matches) {
        this.kind = kind;
        this.matches = matches;
        this.items = [];
        this.taken = new Set();
        this.waiters = [];
    }

    push(item) {
        this.items.push(item);
        const index = this.waiters.findIndex((waiter) => this.matches(item, waiter.match));
        if (index < 0) return;
        const [waiter] = this.waiters.splice(index, 1);
        this.taken.add(item);
        waiter.settle(item);
    }

    // A `signal` (AbortSignal) withdraws the waiter, so that a later next() gets the event.
    next(match, { guardMs = DEFAULT_GUARD_MS, signal } = {}) {
        signal?.throwIfAborted();
        const found = this.items.find((item) => !this.taken.has(item) && this.matches(item, match));
        if (found) {
            this.taken.add(found);
            return Promise.resolve(found);
        }
        return new Promise((resolve, reject) => {
            const waiter = { match };
            const withdraw = () => {
                const index = this.waiters.indexOf(waiter);
                if (index >= 0) this.waiters.splice(index, 1);
            };
            const onAbort = () => {
                clearTimeout(timer);
                withdraw();
                reject(signal.reason);
            };
            const timer = setTimeout(() => {
                withdraw();
                signal?.removeEventListener('abort', onAbort);
                reject(new Error(`no ${this.kind} matching ${describe(match)} within ${guardMs} ms; ` +
                    `received: ${this.summary()}`));
            }, guardMs);
            waiter.settle = (item) => {
                clearTimeout(timer);
                signal?.removeEventListener('abort', onAbort);
                resolve(item);
            };
            waiter.fail = (error) => {
                clearTimeout(timer);
                signal?.removeEventListener('abort', onAbort);
                reject(error);
            };
            signal?.addEventListener('abort', onAbort, { once: true });
            this.waiters.push(waiter);
        });
    }

    // Fails every pending waiter, for example when the client the test waits on has ended.
    failWaiters(error) {
        for (const waiter of this.waiters.splice(0)) waiter.fail(error);
    }

    clear() {
        this.items = [];
        this.taken.clear();
    }

    summary() {
        if (this.items.length === 0) return 'nothing';
        return this.items.map((item) => item.summary).join(', ');
    }
}

function describe(match) {
    if (typeof match === 'function') return match.name || 'a predicate';
    if (match === undefined) return 'anything';
    return JSON.stringify(match, (key, value) => (value instanceof RegExp ? String(value) : value));
}

// A match is a predicate, or an object whose every member must equal (or, for a RegExp, match)
// the same member of the candidate.
function fieldsMatch(candidate, match) {
    if (match === undefined) return true;
    if (typeof match === 'function') return Boolean(match(candidate));
    if (candidate === null || typeof candidate !== 'object') return false;
    return Object.entries(match).every(([key, expected]) => {
        const actual = candidate[key];
        if (expected instanceof RegExp) return typeof actual === 'string' && expected.test(actual);
        if (expected !== null && typeof expected === 'object') return fieldsMatch(actual, expected);
        return actual === expected;
    });
}

function normaliseContent(content) {
    if (typeof content === 'function') return content;
    const fixed = typeof content === 'string' ? { body: content } : content;
    const { status = 200, type = 'text/html; charset=utf-8', headers = {}, body = '' } = fixed;
    return (request, response) => {
        response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store', ...headers });
        response.end(body);
    };
}

const CORS_HEADERS = (request) => ({
    'access-control-allow-origin': request.headers.origin || '*',
    'access-control-allow-methods': 'POST, GET, OPTIONS',
    'access-control-allow-headers': 'content-type',
    'access-control-max-age': '600',
});

export class Service extends EventEmitter {
    constructor({ credentials, port = 0, crossPort = 0, guardMs = DEFAULT_GUARD_MS }) {
        super();
        this.credentials = credentials;
        this.requestedPort = port;
        this.requestedCrossPort = crossPort;
        this.guardMs = guardMs;
        this.sequence = 0;
        this.servers = [];
        this.routes = { main: new Map(), cross: new Map() };
        this.requestFeed = new Feed('request', (record, match) => fieldsMatch(record, match));
        this.reportFeed = new Feed('report', (record, match) =>
            typeof match === 'function' ? Boolean(match(record.data, record))
                : fieldsMatch(record.data, match));
        this.reset();
    }

    // Every request received since the last reset, in arrival order.
    get requests() {
        return this.requestFeed.items;
    }

    // Every report received since the last reset, in arrival order.
    get reports() {
        return this.reportFeed.items;
    }

    get origin() {
        return `https://localhost:${this.port}`;
    }

    get crossOrigin() {
        return `https://127.0.0.1:${this.crossPort}`;
    }

    // The address the client opens first.
    get appUrl() {
        return `${this.origin}/app?desktopVersion=4`;
    }

    // Sets what a path of the main listener answers: an HTML string, an object
    // { status, type, headers, body }, or a function (request, response, record) that answers
    // itself. The path is matched without the query.
    route(path, content) {
        this.routes.main.set(path, normaliseContent(content));
        return this;
    }

    // The same for the cross-origin listener.
    crossRoute(path, content) {
        this.routes.cross.set(path, normaliseContent(content));
        return this;
    }

    // Back to the demo page at /app, nothing else, and empty request and report lists.
    reset() {
        this.routes.main.clear();
        this.routes.cross.clear();
        this.route('/app', demoPage());
        this.requestFeed.clear();
        this.reportFeed.clear();
        return this;
    }

    // The earliest request not yet taken by another nextRequest whose fields match, e.g.
    // { method: 'GET', path: '/app' } or { url: /^\/app\?/ }, or a predicate on the record
    // { seq, listener, method, url, path, query, headers, body }.
    nextRequest(match, options = {}) {
        return this.requestFeed.next(match, { guardMs: this.guardMs, ...options });
    }

    // The earliest report not yet taken by another nextReport whose data matches, e.g.
    // { type: 'loaded' }, or a predicate (data, record). Resolves with the record
    // { seq, listener, origin, data }.
    nextReport(match, options = {}) {
        return this.reportFeed.next(match, { guardMs: this.guardMs, ...options });
    }

    // Fails every pending nextRequest and nextReport with the error.
    failWaiters(error) {
        this.requestFeed.failWaiters(error);
        this.reportFeed.failWaiters(error);
    }

    async start() {
        const mainAddresses = ['127.0.0.1', '::1'];
        this.port = await this.listen('main', mainAddresses[0], this.requestedPort);
        try {
            await this.listen('main', mainAddresses[1], this.port);
        } catch (error) {
            // A machine without IPv6 loopback reaches localhost through 127.0.0.1 alone.
            if (error.code !== 'EADDRNOTAVAIL' && error.code !== 'EAFNOSUPPORT') throw error;
        }
        this.crossPort = await this.listen('cross', '127.0.0.1', this.requestedCrossPort);
        return this;
    }

    listen(listener, address, port) {
        const server = https.createServer({ ...this.credentials },
            (request, response) => this.handle(listener, request, response));
        return new Promise((resolve, reject) => {
            server.once('error', reject);
            server.listen({ host: address, port, exclusive: true }, () => {
                server.off('error', reject);
                this.servers.push(server);
                resolve(server.address().port);
            });
        });
    }

    async close() {
        this.failWaiters(new Error('the service was closed'));
        await Promise.all(this.servers.map((server) => new Promise((resolve) => {
            server.close(() => resolve());
            server.closeAllConnections();
        })));
        this.servers = [];
    }

    handle(listener, request, response) {
        const chunks = [];
        request.on('data', (chunk) => chunks.push(chunk));
        request.on('end', () => {
            const url = new URL(request.url, 'https://service.invalid');
            const record = {
                seq: ++this.sequence,
                listener,
                method: request.method,
                url: request.url,
                path: url.pathname,
                query: url.search,
                headers: request.headers,
                body: Buffer.concat(chunks).toString('utf8'),
            };
            record.summary = `#${record.seq} ${listener} ${record.method} ${record.url}`;
            this.requestFeed.push(record);
            this.emit('request', record);
            try {
                this.answer(listener, request, response, record);
            } catch (error) {
                response.writeHead(500, { 'content-type': 'text/plain' });
                response.end(String(error?.stack ?? error));
            }
        });
    }

    answer(listener, request, response, record) {
        if (record.path === '/__report') {
            if (request.method === 'OPTIONS') {
                response.writeHead(204, CORS_HEADERS(request));
                response.end();
                return;
            }
            if (request.method !== 'POST') {
                response.writeHead(405, { allow: 'POST, OPTIONS' });
                response.end();
                return;
            }
            let data;
            try {
                data = JSON.parse(record.body);
            } catch {
                response.writeHead(400, { 'content-type': 'text/plain', ...CORS_HEADERS(request) });
                response.end('a report is a JSON value');
                return;
            }
            const report = {
                seq: record.seq,
                listener,
                origin: request.headers.origin ?? null,
                data,
                summary: `#${record.seq} ${JSON.stringify(data)}`,
            };
            response.writeHead(204, CORS_HEADERS(request));
            response.end();
            this.reportFeed.push(report);
            this.emit('report', report);
            return;
        }
        const handler = this.routes[listener].get(record.path);
        if (!handler) {
            response.writeHead(404, { 'content-type': 'text/plain' });
            response.end(`nothing at ${record.path}`);
            return;
        }
        handler(request, response, record);
    }
}

// Starts a service; port 0 picks a free one. The credentials default to those of
// scripts/dev-ca.sh.
export async function startService(options = {}) {
    const credentials = options.credentials ?? loadCredentials(options.caDir);
    return new Service({ ...options, credentials }).start();
}
