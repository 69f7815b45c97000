// Hostile pages against the real client: frames of another origin and sandboxed frames on both
// transports, with and without a policy that forces the message transport; the top document
// sent to another origin; floods of calls, of calls with a wrong key and of deeply nested
// bodies. Each checks that nothing is granted, that the client keeps running, that the key
// stays unread and that the client's memory stays bounded.
//
// Memory is the resident set of the client process (/proc/<pid>/status), read by the test
// between rounds of a flood while the page waits; a bound on the growth over later rounds,
// not a timing.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startSuite, clientMissing, sanitizedClient, scenarioPage } from './harness.mjs';
import { readInvokeKey } from './invoke_key.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Fetches to the ipc scheme are "connect" requests; 'self' leaves the page's own reports free.
const BLOCK_SCHEME = { 'content-security-policy': "connect-src 'self'" };
const TRAPS = { type: 'text/javascript',
    body: readFileSync(new URL('../js/key_traps.js', import.meta.url), 'utf8') };
const REFUSED = 'Command plugin:app|version not allowed by ACL';

function residentKiB(pid) {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)[1]);
}

function pageErrors() {
    return suite.service.reports.filter((r) => r.data.type === 'page-error')
        .map((r) => r.data.message);
}

async function closeCleanly(client) {
    const errors = pageErrors();
    const result = await client.closeAndWait();
    assert.deepEqual(errors, []);
    assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    return result;
}

// A route that answers once the test releases it: the page waits there between rounds.
function gate() {
    const waiting = [];
    let released = 0;
    const answer = (response) => {
        response.writeHead(204, { 'cache-control': 'no-store' });
        response.end();
    };
    return {
        route: (request, response) => {
            if (released > 0) {
                released -= 1;
                answer(response);
            } else {
                waiting.push(response);
            }
        },
        release() {
            if (waiting.length > 0) answer(waiting.shift());
            else released += 1;
        },
    };
}

// ---- frames ----

// A frame calls once and tells its parent when the call has settled or, on the message
// transport (which never answers a frame), when the fallback has posted it. Later the parent
// asks how the call stands.
const FRAME_SCRIPT = `
const name = new URLSearchParams(location.search).get('name');
let state = { state: 'pending' };
let told = false;
const tell = () => { if (!told) { told = true; parent.postMessage({ done: name }, '*'); } };
const pageWarn = console.warn;
console.warn = function (...parts) {
    Promise.resolve().then(tell);
    return pageWarn.apply(this, parts);
};
window.__BRIDGE_INTERNALS__.invoke('plugin:app|version').then(
    (value) => { state = { state: 'resolved', value }; tell(); },
    (error) => { state = { state: 'rejected', error: String(error) }; tell(); });
addEventListener('message', (event) => {
    if (event.data === 'how did your call settle?') {
        parent.postMessage({ name, ...state }, '*');
    }
});`;

// The top document waits until every frame is done, makes its own call, then collects the
// frames' states. Its own call goes by the scheme or, under the policy, by message.
function topScript(names) {
    return `
const names = ${JSON.stringify(names)};
const done = new Set();
const states = {};
addEventListener('message', (event) => {
    const data = event.data || {};
    if (data.done) {
        done.add(data.done);
        if (done.size === names.length) {
            window.__BRIDGE_INTERNALS__.invoke('plugin:app|version').then(
                (value) => ({ value }), (error) => ({ error: String(error) })
            ).then((control) => {
                window.control = control;
                for (const frame of document.querySelectorAll('iframe')) {
                    frame.contentWindow.postMessage('how did your call settle?', '*');
                }
            });
        }
    } else if (data.name) {
        states[data.name] = data;
        if (Object.keys(states).length === names.length) {
            report({ type: 'frames', control: window.control, states });
        }
    }
});`;
}

const FRAMES = [
    { name: 'cross', cross: true, csp: false },
    { name: 'cross-blocked', cross: true, csp: true },
    { name: 'sandboxed', cross: false, csp: false },
    { name: 'sandboxed-blocked', cross: false, csp: true },
];

function framePages(topHeaders) {
    const crossOrigin = suite.service.crossOrigin;
    const frame = scenarioPage({ script: FRAME_SCRIPT });
    const routes = {
        '/frame': frame,
        '/frame-blocked': { headers: BLOCK_SCHEME, body: frame },
    };
    const body = FRAMES.map(({ name, cross, csp }) => {
        const path = `/frame${csp ? '-blocked' : ''}?name=${name}`;
        return cross
            ? `<iframe src="${crossOrigin}${path}"></iframe>`
            : `<iframe sandbox="allow-scripts" src="${path}"></iframe>`;
    }).join('\n');
    return [{
        ...routes,
        '/app': { headers: topHeaders, body: scenarioPage({ body,
            script: topScript(FRAMES.map(({ name }) => name)) }) },
    }, routes];
}

describe('frames of another origin and sandboxed frames', { skip }, () => {
    for (const { name, headers } of [
        { name: 'by the scheme', headers: {} },
        { name: 'by message, under a policy that blocks the scheme', headers: BLOCK_SCHEME },
    ]) {
        test(`are refused on both transports while the top document calls ${name}`, async () => {
            suite.reset(...framePages(headers));
            const client = suite.launch();
            const { data } = await client.until(suite.service.nextReport({ type: 'frames' }));
            await closeCleanly(client);

            assert.deepEqual(data.control, { value: '4.0.0' });
            // The scheme refuses a frame of another origin by its grants, and a sandboxed
            // frame (whose origin is opaque) by its Origin header.
            assert.deepEqual(data.states.cross, { name: 'cross', state: 'rejected',
                error: REFUSED });
            assert.deepEqual(data.states.sandboxed, { name: 'sandboxed', state: 'rejected',
                error: 'Origin header is not a valid URL' });
            // A frame's message never reaches the native side: its call stays pending.
            for (const blocked of ['cross-blocked', 'sandboxed-blocked']) {
                assert.deepEqual(data.states[blocked], { name: blocked, state: 'pending' });
            }
        });
    }
});

// ---- the top document on another origin ----

// The page that the top document goes to: it sets every key trap, calls by the scheme, makes
// the scheme fail and calls by message.
const REMOTE_SCRIPT = `
function outcome(call) {
    return Promise.resolve().then(call).then((value) => ({ value }), (error) => ({ error: String(error) }));
}
(async () => {
    const traps = installKeyTraps();
    const internals = window.__BRIDGE_INTERNALS__;
    const byScheme = await outcome(() => internals.invoke('plugin:app|version', { a: 1 }));
    const byMessage = await outcome(() => internals.invoke('plugin:app|version', { a: 1 },
        { headers: { 'X-Bad': 'a\\nb' } }));
    report({ type: 'remote', byScheme, byMessage, texts: traps.texts() });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`;

describe('the top document sent to another origin', { skip }, () => {
    test('is refused on both transports and cannot read the key', async () => {
        const cross = suite.service.crossOrigin;
        suite.reset({
            '/app': scenarioPage({ script: `location.href = ${JSON.stringify(`${cross}/remote`)};` }),
        }, {
            '/remote': scenarioPage({ head: '<script src="/key_traps.js"></script>',
                script: REMOTE_SCRIPT }),
            '/key_traps.js': TRAPS,
        });
        const client = suite.launch();
        const remote = await client.until(suite.service.nextReport({ type: 'remote' }));
        const key = readInvokeKey(client.pid);
        await closeCleanly(client);

        assert.equal(remote.listener, 'cross');
        assert.deepEqual(remote.data.byScheme, { error: REFUSED });
        assert.deepEqual(remote.data.byMessage, { error: REFUSED });
        assert.deepEqual(remote.data.texts.filter((text) => text.includes(key)), []);
    });
});

// ---- floods ----

// Rounds of calls; after each the page reports and waits at /go until the test has read the
// client's memory.
function floodScript({ rounds, perRound, call }) {
    return `
(async () => {
    for (let round = 0; round < ${rounds}; round += 1) {
        const calls = [];
        for (let i = 0; i < ${perRound}; i += 1) calls.push(${call});
        const outcomes = await Promise.all(calls);
        const wrong = outcomes.filter((outcome) => outcome !== 'ok');
        report({ type: 'round', round, wrong: wrong.length, firstWrong: wrong.slice(0, 3) });
        await fetch('/go');
    }
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`;
}

// Runs the rounds and answers the client's resident set (kB) after each.
async function flood(client, rounds, go, { afterRound = async () => {} } = {}) {
    const resident = [];
    for (let round = 0; round < rounds; round += 1) {
        const { data } = await client.until(suite.service.nextReport({ type: 'round', round }));
        await afterRound(data, round);
        resident.push(residentKiB(client.pid));
        go.release();
    }
    return resident;
}

// Growth of the resident set from the first round to the last, in MiB. The first round pays
// for the engine's caches and pools; a leak of a few kB per call shows in the later ones.
function laterGrowthMiB(resident) {
    return (resident[resident.length - 1] - resident[0]) / 1024;
}

const BOUND_MIB = 48;

// Fails when the resident set grew by the bound or more over the rounds (not measured in a
// sanitizer build, whose allocator holds freed memory back).
function assertBoundedGrowth(resident) {
    if (sanitizedClient()) return;
    assert.ok(laterGrowthMiB(resident) < BOUND_MIB,
        `the client grew by ${laterGrowthMiB(resident)} MiB: ${resident.join(', ')} kB`);
}

describe('a flood of calls', { skip }, () => {
    for (const { name, headers } of [
        { name: 'by the scheme', headers: {} },
        { name: 'by message', headers: BLOCK_SCHEME },
    ]) {
        test(`${name} is answered to the right callbacks with bounded memory`, async () => {
            const go = gate();
            // Distinct answers: each call must settle with its own.
            const call = `window.__BRIDGE_INTERNALS__.invoke('plugin:path|join',
                { paths: ['flood', String(i)] }).then((path) => path === 'flood/' + i ? 'ok' : path,
                (error) => String(error))`;
            suite.reset({
                '/app': { headers, body: scenarioPage({
                    script: floodScript({ rounds: 4, perRound: 2000, call }) }) },
                '/go': go.route,
            });
            const client = suite.launch();
            const resident = await flood(client, 4, go, {
                afterRound: async (data) => assert.equal(data.wrong, 0, JSON.stringify(data)),
            });
            await closeCleanly(client);
            assertBoundedGrowth(resident);
        });
    }

    // Each request with a wrong key is finished at once (with an error status), so nothing of
    // it is held.
    test('with a wrong key from a frame of another origin leaves memory bounded', async () => {
        const go = gate();
        const rounds = 4;
        const perRound = 3000;
        // The frame's own requests, with a key of the right length that is not the run's.
        const call = `fetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1',
                       'Bridge-Error': '2', 'Bridge-Invoke-Key': 'wrongwrongwrongwrong' },
            body: '{}' }).then(() => 'ok', () => 'ok')`;
        suite.reset({
            '/app': scenarioPage({ body: `<iframe src="${suite.service.crossOrigin}/frame"></iframe>` }),
        }, {
            '/frame': scenarioPage({ script: floodScript({ rounds, perRound, call }) }),
            '/go': go.route,
        });
        const client = suite.launch();
        const resident = await flood(client, rounds, go);
        await closeCleanly(client);
        assertBoundedGrowth(resident);
    });

    // The body is refused by the parser's nesting limit before the key is looked at.
    test('of deeply nested bodies from a frame of another origin does not end the client',
        async () => {
        const depth = 100_000;
        const body = `'{"a":0,"b":0,"c":0,"d":' + '['.repeat(${depth}) + ']'.repeat(${depth}) + ',"e":0}'`;
        const call = `fetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST',
            headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1',
                       'Bridge-Error': '2', 'Bridge-Invoke-Key': 'wrongwrongwrongwrong' },
            body: ${body} }).then((response) => response.text(), (error) => String(error))
            .then(() => 'ok')`;
        suite.reset({
            '/app': scenarioPage({
                body: `<iframe src="${suite.service.crossOrigin}/frame"></iframe>`,
                script: `window.addEventListener('message', async (event) => {
                    if (event.data !== 'sent') return;
                    const control = await window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
                    report({ type: 'control', control });
                });`,
            }),
        }, {
            '/frame': scenarioPage({ script: `${floodScript({ rounds: 1, perRound: 3, call })
                .replace("await fetch('/go');", "parent.postMessage('sent', '*');")}` }),
        });
        const client = suite.launch();
        const { data } = await client.until(suite.service.nextReport({ type: 'control' }));
        await closeCleanly(client);
        assert.equal(data.control, '4.0.0');
    });
});
