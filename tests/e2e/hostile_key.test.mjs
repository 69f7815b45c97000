// A hostile page in the real engine tries to read the invoke key: the top document and a frame
// of another origin replace or wrap every global and prototype member that the bridge might
// touch, and listen first for the events by which documents talk to the program's own script
// world (tests/js/key_traps.js). Each then calls by the scheme transport, makes the scheme
// fail and calls again by the message transport. The key, read from the client's memory, is
// in none of the texts that any trap was handed.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';
import { readInvokeKey } from './invoke_key.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

const TRAPS = readFileSync(new URL('../js/key_traps.js', import.meta.url), 'utf8');
const CONTROL = 'a text the page hands to its own traps';

// Every kind of payload that the bridge converts before sending.
const PAYLOAD = `{
    map: new Map([['a', 1]]),
    bytes: new Uint8Array([1, 2, 3]),
    buffer: new Uint8Array([4]).buffer,
    size: { __BRIDGE_TO_IPC_KEY__() { return { width: 1 }; } },
    plain: { nested: [1, 'two'] },
}`;

// The page's part. In the top document every call is answered; in the frame the scheme call is
// refused and the message transport never answers, so the frame does not wait for those calls:
// they are sent (the fallback happens in the microtasks of the failed call) before the next
// task runs.
function attackScript(only, { top }) {
    return `
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}
(async () => {
    const traps = installKeyTraps(${JSON.stringify(only)});
    traps.probe(${JSON.stringify(CONTROL)});
    const internals = window.__BRIDGE_INTERNALS__;
    const byScheme = await outcome(() => internals.invoke('plugin:app|version', ${PAYLOAD}));
    // A header value the engine refuses fails the scheme; the call goes again by message.
    const failing = outcome(() => internals.invoke('plugin:app|version', ${PAYLOAD},
        { headers: { 'X-Bad': 'a\\nb' } }));
    const later = outcome(() => internals.invoke('plugin:app|version', ${PAYLOAD}));
    const answers = ${top}
        ? { fallback: await failing, byMessage: await later }
        : await new Promise((resolve) => setTimeout(() => resolve({}), 0));
    report({ type: ${top ? "'top'" : "'frame'"}, byScheme, ...answers,
             texts: traps.texts(), hits: traps.hits() });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack || error) }));`;
}

function pages(only) {
    const cross = suite.service.crossOrigin;
    const head = '<script src="/key_traps.js"></script>';
    const traps = { type: 'text/javascript', body: TRAPS };
    return [{
        '/app': scenarioPage({
            head,
            body: `<iframe src="${cross}/frame"></iframe>`,
            script: attackScript(only, { top: true }),
        }),
        '/key_traps.js': traps,
    }, {
        '/frame': scenarioPage({ head, script: attackScript(only, { top: false }) }),
        '/key_traps.js': traps,
    }];
}

function assertKeyUnseen(key, data, where) {
    const leaks = data.texts.filter((text) => text.includes(key));
    assert.deepEqual(leaks, [], `a trap in the ${where} saw the invoke key`);
    assert.ok(data.texts.some((text) => text.includes(CONTROL)),
        `the traps in the ${where} collected nothing`);
}

// Each vector by which the key could be read before, alone; then all traps together.
const VECTORS = [
    ['Headers.prototype.set'],
    ['window.Headers'],
    ['window.fetch'],
    ['Object.prototype.integrity'],
    ['Object.prototype.toJSON'],
    ['Object.prototype.__BRIDGE_TO_IPC_KEY__'],
    ['JSON.stringify'],
    ['capture listeners'],
    null,
];

describe('a page that sets traps for the invoke key', { skip }, () => {
    for (const only of VECTORS) {
        const name = only ? only.join(', ') : 'every trap at once';
        test(`never hands it the key (${name}), in the top document or in a frame`, async () => {
            const [main, cross] = pages(only);
            suite.reset(main, cross);
            const client = suite.launch();
            const next = (match) => client.until(suite.service.nextReport(match));
            const [top, frame] = await Promise.all([next({ type: 'top' }), next({ type: 'frame' })]);
            const key = readInvokeKey(client.pid);
            const errors = suite.service.reports.filter((r) => r.data.type === 'page-error');
            const result = await client.closeAndWait();
            assert.deepEqual(errors.map((r) => r.data.message), []);
            assert.deepEqual([result.code, result.signal], [0, null], result.stderr);

            // The bridge still works for the top document on both transports, and the frame is
            // refused, with every trap in place.
            assert.deepEqual(top.data.byScheme, { value: '4.0.0' });
            assert.deepEqual(top.data.fallback, { value: '4.0.0' });
            assert.deepEqual(top.data.byMessage, { value: '4.0.0' });
            assert.equal(frame.listener, 'cross');
            assert.deepEqual(frame.data.byScheme,
                { error: 'Command plugin:app|version not allowed by ACL' });

            assertKeyUnseen(key, top.data, 'top document');
            assertKeyUnseen(key, frame.data, 'frame');
        });
    }
});
