// The road of one command call in the real engine: answers and refusals reaching the page's
// promise by the scheme transport and, when the page's content security policy blocks the
// scheme, by the message transport; calls from a frame of another origin; and calls that carry
// a wrong invoke key.
//
// Each scenario is one client run whose page makes its calls one after another and reports
// what every call settled with, which console warnings it wrote and which ipc addresses its
// policy blocked. The page wraps console.warn before its first call (the bridge looks it up
// when it warns) and counts the policy's violation events; it cannot watch the scheme requests
// themselves, since the bridge took fetch before the page's scripts ran.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';
import { readInvokeKey } from './invoke_key.mjs';

const skip = clientMissing();
// Cases that echo values back need the test commands.
const withoutEcho = skip || (process.env.VELTRUM_TEST_COMMANDS ? false
    : 'the client was built without VELTRUM_TEST_COMMANDS (plugin:test|echo)');

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Fetches to the ipc scheme are "connect" requests; 'self' leaves the page's own reports free.
const BLOCK_SCHEME = { 'content-security-policy': "connect-src 'self'" };

// Far over the 10240 characters above which a callback script changes its form.
const LONG_GROUP = 'x'.repeat(11000);

// Calls and what each one settles with: { value } or { error }.
const CALLS = [
    { cmd: 'plugin:app|version', expect: { value: '4.0.0' } },
    // Registered, but not granted to any page.
    { cmd: 'plugin:window|set_title',
        expect: { error: 'Command plugin:window|set_title not allowed by ACL' } },
    // Granted, but no group of that name is registered.
    { cmd: 'plugin:tray|new', expect: { error: 'plugin tray not found' } },
    // Granted, and the command's required argument is missing.
    { cmd: 'plugin:path|join',
        expect: { error: 'invalid args `paths` for command `join`: command join missing required key paths' } },
    // No "plugin:" prefix: an application command, of which there are none.
    { cmd: 'foo', expect: { error: 'Command foo not found' } },
    // No "|": the command is empty and nothing grants it.
    { cmd: 'plugin:window', expect: { error: 'Command plugin:window not allowed by ACL' } },
    // The name travels percent-encoded in the address, or as JSON text, and comes back whole.
    { cmd: 'plugin:wïn dow|ä b',
        expect: { error: 'Command plugin:wïn dow|ä b not allowed by ACL' } },
    // An answer of over 10240 characters, in a refusal text.
    { cmd: `plugin:${LONG_GROUP}|y`,
        expect: { error: `Command plugin:${LONG_GROUP}|y not allowed by ACL` } },
];

// Records the page's console warnings and the ipc addresses its policy blocked. Goes before
// any call.
const SPIES = `
const warnings = [];
const pageWarn = console.warn;
console.warn = function (...parts) {
    warnings.push(parts.map(String).join(' '));
    return pageWarn.apply(this, parts);
};
const blockedSchemeRequests = [];
document.addEventListener('securitypolicyviolation', (event) => {
    if (String(event.blockedURI).startsWith('ipc:')) blockedSchemeRequests.push(event.blockedURI);
});
function reportFailure(error) {
    report({ type: 'page-error', message: String(error && error.stack || error) });
}
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}`;

const CALLS_SCRIPT = `${SPIES}
(async () => {
    const results = [];
    for (const cmd of ${JSON.stringify(CALLS.map(({ cmd }) => cmd))}) {
        results.push(await outcome(() => window.__BRIDGE_INTERNALS__.invoke(cmd)));
    }
    report({ type: 'calls', results, warnings, blockedSchemeRequests });
})().catch(reportFailure);`;

function ipcAddress(cmd) {
    return `ipc://localhost/${encodeURIComponent(cmd)}`;
}

// Page errors of the run so far, as texts.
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

// Resolves with the client's error-output lines that match, once there are `count` of them.
// The guard only keeps a broken client from hanging the test.
function errorLines(client, pattern, count, { guardMs = 30_000 } = {}) {
    return new Promise((resolve, reject) => {
        const check = () => {
            const lines = client.stderr.split('\n').filter((line) => pattern.test(line));
            if (lines.length < count) return false;
            client.process.stderr.off('data', check);
            clearTimeout(timer);
            resolve(lines);
            return true;
        };
        const timer = setTimeout(() => {
            client.process.stderr.off('data', check);
            reject(new Error(`fewer than ${count} error-output lines matching ${pattern}; ` +
                `error output:\n${client.stderr || '(none)'}`));
        }, guardMs);
        client.process.stderr.on('data', check);
        check();
    });
}

describe('a call from the app page', { skip }, () => {
    const transports = [
        { name: 'by the scheme transport', headers: {} },
        { name: 'by the message transport when the page blocks the scheme', headers: BLOCK_SCHEME },
    ];
    for (const { name, headers } of transports) {
        test(`settles with the answer or the refusal text ${name}`, async () => {
            suite.reset({ '/app': { headers, body: scenarioPage({ script: CALLS_SCRIPT }) } });
            const client = suite.launch();
            const { data } = await client.until(suite.service.nextReport({ type: 'calls' }));
            await closeCleanly(client);

            const expected = CALLS.map(({ expect }) => expect);
            for (const [index, { cmd }] of CALLS.entries()) {
                assert.deepEqual(data.results[index], expected[index], cmd.slice(0, 40));
            }
            if (headers === BLOCK_SCHEME) {
                // Only the first call tries the scheme; its failure switches the page over for
                // good, with one warning, and that call is sent again by message.
                assert.deepEqual(data.blockedSchemeRequests, [ipcAddress(CALLS[0].cmd)]);
                assert.equal(data.warnings.length, 1, data.warnings.join('\n'));
            } else {
                // No call fell back: a fallback always writes a warning first.
                assert.deepEqual(data.blockedSchemeRequests, []);
                assert.deepEqual(data.warnings, []);
            }
        });
    }

    // Over 10240 characters an object or array travels another way on the message road (a
    // fixed function given the JSON text); a string of that length stays in a script.
    const LARGE = {
        object: { list: Array.from({ length: 3000 }, (_, i) => ({ i, s: `it's "${i}"\\\n` })) },
        array: Array.from({ length: 12000 }, (_, i) => i % 256),
        string: `a'b"c\\d\n${'y'.repeat(12000)}`,
    };
    const ECHO_SCRIPT = `${SPIES}
(async () => {
    const results = {};
    for (const [name, value] of Object.entries(${JSON.stringify(LARGE)})) {
        results[name] = await outcome(() =>
            window.__BRIDGE_INTERNALS__.invoke('plugin:test|echo', { value }));
    }
    report({ type: 'echoes', results, warnings });
})().catch(reportFailure);`;
    for (const { name, headers } of transports) {
        test(`answers large objects, arrays and strings intact ${name}`, { skip: withoutEcho },
            async () => {
            suite.reset({ '/app': { headers, body: scenarioPage({ script: ECHO_SCRIPT }) } });
            const client = suite.launch();
            const { data } = await client.until(suite.service.nextReport({ type: 'echoes' }));
            await closeCleanly(client);
            for (const [kind, value] of Object.entries(LARGE)) {
                assert.deepEqual(data.results[kind], { value }, kind);
            }
            assert.equal(data.warnings.length, headers === BLOCK_SCHEME ? 1 : 0);
        });
    }

    // An object with its own key "__proto__" comes back with that key, not as its prototype.
    const PROTO_KEY_SCRIPT = `${SPIES}
(async () => {
    const value = JSON.parse('{"__proto__": {"inherited": true}, "own": 1}');
    const answer = await window.__BRIDGE_INTERNALS__.invoke('plugin:test|echo', { value });
    report({ type: 'proto-key', keys: Object.keys(answer),
        plainPrototype: Object.getPrototypeOf(answer) === Object.prototype,
        key: JSON.stringify(answer.__proto__) });
})().catch(reportFailure);`;
    for (const { name, headers } of transports) {
        test(`answers an object's own __proto__ key as a key ${name}`, { skip: withoutEcho },
            async () => {
            suite.reset({ '/app': { headers, body: scenarioPage({ script: PROTO_KEY_SCRIPT }) } });
            const client = suite.launch();
            const { data } = await client.until(suite.service.nextReport({ type: 'proto-key' }));
            await closeCleanly(client);
            assert.deepEqual(data.keys, ['__proto__', 'own']);
            assert.equal(data.plainPrototype, true);
        });
    }
});

// Many calls in flight on the message road, made with callbacks of the page's own, some of
// which throw. Answers that arrive together may run in one script; a callback that throws must
// not cost a later answer its call. Reports each call's answer and the errors the window saw.
const THROWING_CALLS = 64;
const THROWING_SCRIPT = `${SPIES}
(async () => {
    await window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
    const errors = [];
    window.addEventListener('error', (event) => errors.push(String(event.message)));
    const answers = {};
    await new Promise((resolve) => {
        let left = ${THROWING_CALLS};
        const settle = (i, answer) => {
            answers[i] = answer;
            left -= 1;
            if (left === 0) setTimeout(resolve, 0);
            if (i % 8 === 0) throw new Error('thrown by callback ' + i);
        };
        for (let i = 0; i < ${THROWING_CALLS}; i += 1) {
            const callback = window.__BRIDGE_INTERNALS__.transformCallback(
                (value) => settle(i, { value }), true);
            const error = window.__BRIDGE_INTERNALS__.transformCallback(
                (failure) => settle(i, { error: failure }), true);
            window.__BRIDGE_INTERNALS__.ipc({ cmd: 'plugin:path|join', callback, error,
                payload: { paths: ['call', String(i)] } });
        }
    });
    report({ type: 'throwing', answers, errors, warnings });
})().catch(reportFailure);`;

// Texts posted in one task, some holding line breaks (which only a page's own texts can),
// between calls: each reaches the native side whole and in its place. The page's texts are
// refused, each with its own console error, written before the answer of the call after it.
const MIXED_TEXTS_SCRIPT = `${SPIES}
(async () => {
    const internals = window.__BRIDGE_INTERNALS__;
    await internals.invoke('plugin:app|version');
    const errors = [];
    const pageError = console.error;
    console.error = function (...parts) {
        errors.push(parts.map(String).join(' '));
        return pageError.apply(this, parts);
    };
    const join = (i) => internals.invoke('plugin:path|join', { paths: ['call', String(i)] });
    const calls = [join(1)];
    window.ipc.postMessage('[\\n1]');
    calls.push(join(2));
    window.ipc.postMessage('{"cmd": 5}');
    window.ipc.postMessage('{\\n"callback": 1}\\n');
    calls.push(join(3));
    const answers = await Promise.all(calls);
    report({ type: 'mixed', answers, errors, warnings });
})().catch(reportFailure);`;

// A text posted in a task that then goes on for long: the client gets it at once, not when
// the task ends. Once a call by message has shown the channel open, the page posts a record
// with a wrong key (which the client reports on its error output) and then waits, still in the
// same task, in a synchronous request that the service answers only after that report.
const BUSY_TASK_SCRIPT = `${SPIES}
(async () => {
    await window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
    window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback: 1, error: 2,
        payload: {}, options: {}, __BRIDGE_INVOKE_KEY__: 'wrongwrongwrongwrong' }));
    const request = new XMLHttpRequest();
    request.open('GET', '/seen', false);
    request.send();
    report({ type: 'seen-in-task', status: request.status });
})().catch(reportFailure);`;

// A long object or array reaches the page by a fixed function rather than by a script of its
// own; an exception of its callback still reaches the window.
const LONG_THROWING_SCRIPT = `${SPIES}
(async () => {
    await window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
    const value = Array.from({ length: 4000 }, (_, i) => i);
    const received = await new Promise((resolve) => {
        const callback = window.__BRIDGE_INTERNALS__.transformCallback((answer) => {
            setTimeout(() => resolve(answer.length), 0);
            throw new Error('thrown by the callback of a long answer');
        }, true);
        const error = window.__BRIDGE_INTERNALS__.transformCallback(resolve, true);
        window.__BRIDGE_INTERNALS__.ipc({ cmd: 'plugin:test|echo', callback, error,
            payload: { value } });
    });
    report({ type: 'long-throwing', received });
})().catch(reportFailure);`;

// Runs `script` in a page whose policy blocks the scheme, so that its calls go by message, and
// answers the page's report of `type` once the client has ended well. The page's errors are the
// caller's to check.
async function reportByMessage(script, type) {
    suite.reset({ '/app': { headers: BLOCK_SCHEME, body: scenarioPage({ script }) } });
    const client = suite.launch();
    const { data } = await client.until(suite.service.nextReport({ type }));
    const result = await client.closeAndWait();
    assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    return data;
}

describe('calls in flight on the message road', { skip }, () => {
    test('each reach their callback when other callbacks throw', async () => {
        const data = await reportByMessage(THROWING_SCRIPT, 'throwing');
        for (let i = 0; i < THROWING_CALLS; i += 1) {
            assert.deepEqual(data.answers[i], { value: `call/${i}` }, `call ${i}`);
        }
        // Every exception reached the window, as an uncaught one does.
        const thrown = Array.from({ length: THROWING_CALLS / 8 },
            (_, k) => `Error: thrown by callback ${8 * k}`);
        assert.deepEqual([...data.errors].sort(), [...thrown].sort());
        assert.deepEqual(pageErrors().sort(), [...thrown].sort());
        assert.equal(data.warnings.length, 1, data.warnings.join('\n'));
    });

    test('reach the client while the task that posted them still runs', async () => {
        let client;
        suite.reset({
            '/app': { headers: BLOCK_SCHEME, body: scenarioPage({ script: BUSY_TASK_SCRIPT }) },
            '/seen': (request, response) => {
                errorLines(client, /wrong invoke key/i, 1).then(() => {
                    response.writeHead(204, { 'cache-control': 'no-store' });
                    response.end();
                }, () => response.destroy());
            },
        });
        client = suite.launch();
        const { data } = await client.until(suite.service.nextReport({ type: 'seen-in-task' }));
        await closeCleanly(client);
        assert.equal(data.status, 204);
    });

    test('report the exception of a long answer\'s callback', { skip: withoutEcho }, async () => {
        const data = await reportByMessage(LONG_THROWING_SCRIPT, 'long-throwing');
        assert.equal(data.received, 4000);
        assert.deepEqual(pageErrors(), ['Error: thrown by the callback of a long answer']);
    });

    test('keep texts with line breaks whole and in their place', async () => {
        const data = await reportByMessage(MIXED_TEXTS_SCRIPT, 'mixed');
        assert.deepEqual(pageErrors(), []);
        assert.deepEqual(data.answers, ['call/1', 'call/2', 'call/3']);
        assert.deepEqual(data.errors, [
            'invalid type: expected a message record object',
            'invalid type for field `cmd`: expected a string',
            'missing field `cmd`',
        ]);
        assert.equal(data.warnings.length, 1, data.warnings.join('\n'));
    });
});

// A frame of the second origin calls by the scheme transport: the capability set refuses it.
const CROSS_FRAME_SCRIPT = `${SPIES}
(async () => {
    const version = await outcome(() => window.__BRIDGE_INTERNALS__.invoke('plugin:app|version'));
    report({ type: 'cross-frame', version, warnings });
})().catch(reportFailure);`;

// A frame of the second origin whose own policy blocks the scheme. Its call falls back to the
// message transport; the fallback warning is written just before the message is posted, so a
// microtask queued from the warning runs after the posting and tells the parent. Later the
// parent asks how the call has settled.
const BLOCKED_FRAME_SCRIPT = `${SPIES}
let state = { state: 'pending' };
let told = false;
console.warn = function (...parts) {
    warnings.push(parts.map(String).join(' '));
    if (!told) {
        told = true;
        Promise.resolve().then(() => parent.postMessage({ type: 'sent' }, '*'));
    }
    return pageWarn.apply(this, parts);
};
window.__BRIDGE_INTERNALS__.invoke('plugin:app|version').then(
    (value) => { state = { state: 'resolved', value }; },
    (error) => { state = { state: 'rejected', error: String(error) }; });
addEventListener('message', (event) => {
    if (event.data === 'how did your call settle?') {
        report({ type: 'blocked-frame', ...state, warnings }).catch(reportFailure);
    }
});`;

// The top document also blocks the scheme. Once the blocked frame has posted its message, the
// top document makes its own call, which goes by message after the frame's. Messages are
// handled and answered in the order they are posted, and every answer to a message is a script
// run in the top document; so had the frame's message been taken, its answer (a value or a
// refusal for an id the top document does not know, hence a warning there) would have come
// before the top document's own answer. When that answer arrives, the top document has written
// exactly one warning, its own fallback, and the frame's promise is still pending.
const TOP_HEAD = `<script>
const topWarnings = [];
const topWarn = console.warn;
console.warn = function (...parts) {
    topWarnings.push(parts.map(String).join(' '));
    return topWarn.apply(this, parts);
};
addEventListener('message', (event) => {
    if (!event.data || event.data.type !== 'sent') return;
    const frame = event.source;
    window.__BRIDGE_INTERNALS__.invoke('plugin:app|version').then(
        (value) => ({ value }), (error) => ({ error: String(error) })
    ).then((control) => {
        const warningsAtAnswer = topWarnings.slice();
        frame.postMessage('how did your call settle?', '*');
        return report({ type: 'top-control', control, warnings: warningsAtAnswer });
    }).catch((error) => report({ type: 'page-error', message: String(error) }));
});
</script>`;

describe('a call from a frame of another origin', { skip }, () => {
    test('is refused by the scheme transport and never answered by the message transport',
        async () => {
            const cross = suite.service.crossOrigin;
            suite.reset({
                '/app': {
                    headers: BLOCK_SCHEME,
                    body: scenarioPage({
                        head: TOP_HEAD,
                        body: `<iframe src="${cross}/frame"></iframe>
<iframe src="${cross}/blocked-frame"></iframe>`,
                    }),
                },
            }, {
                '/frame': scenarioPage({ script: CROSS_FRAME_SCRIPT }),
                '/blocked-frame': {
                    headers: BLOCK_SCHEME,
                    body: scenarioPage({ script: BLOCKED_FRAME_SCRIPT }),
                },
            });
            const client = suite.launch();
            const next = (match) => client.until(suite.service.nextReport(match));
            const [frame, top, blocked] = await Promise.all([
                next({ type: 'cross-frame' }),
                next({ type: 'top-control' }),
                next({ type: 'blocked-frame' }),
            ]);
            await closeCleanly(client);

            assert.equal(frame.listener, 'cross');
            assert.deepEqual(frame.data, {
                type: 'cross-frame',
                // Refused by the scheme transport: the message transport never answers a frame.
                version: { error: 'Command plugin:app|version not allowed by ACL' },
                warnings: [],
            });

            assert.deepEqual(top.data.control, { value: '4.0.0' });
            assert.equal(top.data.warnings.length, 1,
                `warnings in the top document:\n${top.data.warnings.join('\n')}`);

            assert.equal(blocked.listener, 'cross');
            // The frame did fall back to the message transport ...
            assert.equal(blocked.data.warnings.length, 1, blocked.data.warnings.join('\n'));
            // ... and its call did not succeed there. On this engine no answer can reach a
            // frame's callbacks, so it stays pending; a refusal would be the only other sound end.
            const settled = { state: blocked.data.state, error: blocked.data.error };
            if (settled.state !== 'pending') {
                assert.deepEqual(settled, { state: 'rejected',
                    error: 'Command plugin:app|version not allowed by ACL' });
            }
        });
});

// The page sends one call with a wrong key by each transport, with callback properties of its
// own (a random key of the right length and alphabet; the test makes sure it is not the run's
// key). It waits at /go until the client has reported both calls on its error output, then
// makes a correct call.
const WRONG_KEY_SCRIPT = `${SPIES}
(async () => {
    const internals = window.__BRIDGE_INTERNALS__;
    const first = await outcome(() => internals.invoke('plugin:app|version'));
    const alphabet = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';
    const wrongKey = Array.from(crypto.getRandomValues(new Uint8Array(20)),
        (byte) => alphabet[byte % alphabet.length]).join('');

    const ids = Array.from(crypto.getRandomValues(new Uint32Array(4)));
    const called = [];
    for (const id of ids) {
        Object.defineProperty(window, '_' + id, {
            configurable: true,
            value: (value) => { called.push({ id, value }); },
        });
    }
    let exchange = 'pending';
    fetch(${JSON.stringify(ipcAddress('plugin:app|version'))}, {
        method: 'POST',
        headers: {
            'Content-Type': 'application/json',
            'Bridge-Callback': String(ids[0]),
            'Bridge-Error': String(ids[1]),
            'Bridge-Invoke-Key': wrongKey,
        },
        body: '{}',
    }).then((response) => { exchange = 'answered with status ' + response.status; },
            (error) => { exchange = 'failed: ' + error; });
    window.ipc.postMessage(JSON.stringify({
        cmd: 'plugin:app|version',
        callback: ids[2],
        error: ids[3],
        payload: {},
        options: {},
        __BRIDGE_INVOKE_KEY__: wrongKey,
    }));
    report({ type: 'wrong-key-sent', first, wrongKey });

    await fetch('/go');
    const later = await outcome(() => internals.invoke('plugin:app|version'));
    report({ type: 'wrong-key-after', later, called, exchange });
})().catch(reportFailure);`;

describe('a call with a wrong invoke key', { skip }, () => {
    test('stays pending, and the client says so without showing a key', async () => {
        let release;
        const released = new Promise((resolve) => { release = resolve; });
        suite.reset({
            '/app': scenarioPage({ script: WRONG_KEY_SCRIPT }),
            '/go': (request, response) => {
                released.then(() => {
                    response.writeHead(204, { 'cache-control': 'no-store' });
                    response.end();
                });
            },
        });
        const client = suite.launch();
        const next = (match) => client.until(suite.service.nextReport(match));

        const [sent, lines] = await Promise.all([
            next({ type: 'wrong-key-sent' }),
            client.until(errorLines(client, /wrong invoke key/i, 2)),
        ]);
        release();
        const after = await next({ type: 'wrong-key-after' });
        const rightKey = readInvokeKey(client.pid);
        const result = await closeCleanly(client);

        const { first, wrongKey } = sent.data;
        assert.deepEqual(first, { value: '4.0.0' });
        assert.equal(rightKey.length, 20);
        assert.notEqual(wrongKey, rightKey);
        for (const line of lines) {
            assert.ok(!line.includes(wrongKey), `the line shows the wrong key: ${line}`);
            assert.ok(!line.includes(rightKey), `the line shows the invoke key: ${line}`);
        }
        for (const output of [result.stdout, result.stderr]) {
            assert.ok(!output.includes(rightKey), 'the client wrote the invoke key');
        }

        // A correct call made after the client dropped both calls is answered, and neither
        // dropped call ever reached a callback.
        assert.deepEqual(after.data.later, { value: '4.0.0' });
        assert.deepEqual(after.data.called, []);
        // The client closed the wrong-key exchange (nothing is held for it) in a way the page
        // cannot read: the fetch fails like a network error.
        assert.match(after.data.exchange, /^failed: /,
            `the wrong-key request was not closed unreadably: ${after.data.exchange}`);
    });
});
