// The bridge's limits in the real engine: request bodies are read without blocking the event
// loop, a body over the maximum request size is refused with a clear text, and calls around it
// are answered as usual.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

const MAX_REQUEST = 64 * 1024 * 1024;

const LIMITS_SCRIPT = `
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}
(async () => {
    const invoke = window.__BRIDGE_INTERNALS__.invoke;
    // A large raw body and a small call in flight together; both are answered.
    const [large, small] = await Promise.all([
        outcome(() => invoke('plugin:app|version', new Uint8Array(24 * 1024 * 1024))),
        outcome(() => invoke('plugin:app|name')),
    ]);
    const atLimit = await outcome(() => invoke('plugin:app|version', new Uint8Array(${MAX_REQUEST})));
    const overLimit =
        await outcome(() => invoke('plugin:app|version', new Uint8Array(${MAX_REQUEST + 1})));
    const afterwards = await outcome(() => invoke('plugin:app|version'));
    report({ type: 'limits', large, small, atLimit, overLimit, afterwards });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack) }));`;

test('bodies up to the maximum request size are taken, a larger one gets a clear refusal',
    { skip }, async () => {
        suite.reset({ '/app': scenarioPage({ script: LIMITS_SCRIPT }) });
        const client = suite.launch();
        const { data } = await client.until(suite.service.nextReport({ type: 'limits' }));
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);

        assert.deepEqual(data.large, { value: '4.0.0' });
        assert.deepEqual(data.small, { value: 'ZVK Veltrum' });
        assert.deepEqual(data.atLimit, { value: '4.0.0' });
        assert.deepEqual(data.overLimit,
            { error: 'the request is larger than the maximum of 67108864 bytes (64 MiB)' });
        assert.deepEqual(data.afterwards, { value: '4.0.0' });
    });
