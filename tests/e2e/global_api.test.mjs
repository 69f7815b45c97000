// The global API object __BRIDGE__ in the real engine: calls through its namespaces reach the
// native side and come back with the native answer or refusal, the namespaces resist change,
// and the page may replace the object itself.
//
// One client run serves the whole file: the page makes every call, takes every measure and
// sends one report.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Calls through the global API and what each one settles with: { value } or { error }.
const CALLS = [
    { name: 'app.getVersion', call: `__BRIDGE__.app.getVersion()`, expect: { value: '4.0.0' } },
    { name: 'app.getName', call: `__BRIDGE__.app.getName()`, expect: { value: 'ZVK Veltrum' } },
    { name: 'app.getBridgeVersion', call: `__BRIDGE__.app.getBridgeVersion()`,
        expect: { value: '2.1.1' } },
    // No capability grants the log command.
    { name: 'log.info', call: `__BRIDGE__.log.info('x')`,
        expect: { error: 'Command plugin:log|log not allowed by ACL' } },
    // Granted, but no tray group is registered.
    { name: 'tray.TrayIcon.getById', call: `__BRIDGE__.tray.TrayIcon.getById('a')`,
        expect: { error: 'plugin tray not found' } },
    { name: 'window title', call: `__BRIDGE__.window.getCurrentWindow().title()`,
        expect: { value: 'ZVK Veltrum' } },
    // Granted, but the web view group has no such command: the engine's tools stay shut.
    { name: 'webview internal_toggle_devtools',
        call: `__BRIDGE_INTERNALS__.invoke('plugin:webview|internal_toggle_devtools')`,
        expect: { error: 'Command internal_toggle_devtools not found' } },
    // A query answered without a command must not be a promise.
    { name: 'path.sep', call: `__BRIDGE__.path.sep()`, sync: true, expect: { value: '/' } },
    { name: 'path.delimiter', call: `__BRIDGE__.path.delimiter()`, sync: true,
        expect: { value: ':' } },
];

const NAMESPACES = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray',
    'webview', 'webviewWindow', 'window'];
const ADDED_NAMESPACES = { log: '__BRIDGE_PLUGIN_LOG__', shell: '__BRIDGE_PLUGIN_SHELL__' };

const PAGE_SCRIPT = `
function settle(call, sync) {
    const describeError = (error) =>
        error instanceof Error ? error.name + ': ' + error.message : error;
    if (sync) {
        try {
            const value = call();
            return Promise.resolve(value instanceof Promise || typeof value?.then === 'function'
                ? { error: 'answered a promise' } : { value });
        } catch (error) {
            return Promise.resolve({ error: describeError(error) });
        }
    }
    return Promise.resolve().then(call).then((value) => ({ value }),
        (error) => ({ error: describeError(error) }));
}

(async () => {
    const api = window.__BRIDGE__;
    const calls = {};
    await Promise.all([
${CALLS.map(({ name, call, sync }) => `        settle(() => ${call}, ${Boolean(sync)})
            .then((outcome) => { calls[${JSON.stringify(name)}] = outcome; }),`).join('\n')}
    ]);

    const shape = (object) =>
        ({ frozen: Object.isFrozen(object), prototype: Object.getPrototypeOf(object) });
    const namespaces = {};
    for (const name of ${JSON.stringify(NAMESPACES)}) namespaces[name] = shape(api[name]);
    const added = {};
    for (const [name, variable] of Object.entries(${JSON.stringify(ADDED_NAMESPACES)})) {
        const found = Object.getOwnPropertyDescriptor(api, name);
        added[name] = {
            ...shape(api[name]),
            writable: found.writable,
            configurable: found.configurable,
            sameAsVariable: window[variable] === api[name],
        };
    }
    const enumerable = Object.keys(api);

    // The mocks replace members of __BRIDGE_INTERNALS__, which are read-only here.
    const mocks = {};
    for (const [name, call] of Object.entries({
        mockIPC: () => api.mocks.mockIPC(() => 'mocked'),
        mockWindows: () => api.mocks.mockWindows('other'),
        mockConvertFileSrc: () => api.mocks.mockConvertFileSrc('linux'),
        clearMocks: () => api.mocks.clearMocks(),
    })) {
        mocks[name] = (await settle(call, true)).error ?? 'no error';
    }
    const unmocked = await settle(() => api.app.getVersion());

    window.__BRIDGE__ = { replaced: true };
    const replaced = {
        now: window.__BRIDGE__,
        // The bridge itself does not go through the global API object.
        invoke: await settle(() => window.__BRIDGE_INTERNALS__.invoke('plugin:app|version')),
        // A namespace held from before keeps working.
        heldNamespace: await settle(() => api.app.getName()),
    };
    report({ type: 'global-api', calls, namespaces, added, enumerable, mocks, unmocked, replaced });
})().catch((error) => report({ type: 'page-error', message: String(error?.stack || error) }));`;

describe('the global API object', { skip }, () => {
    let client;
    let data;
    before(async () => {
        suite.reset({ '/app': scenarioPage({ script: PAGE_SCRIPT }) });
        client = suite.launch();
        ({ data } = await client.until(suite.service.nextReport({ type: 'global-api' })));
    });
    after(async () => {
        if (!client) return;
        const errors = suite.service.reports.filter((r) => r.data.type === 'page-error');
        const result = await client.closeAndWait();
        assert.deepEqual(errors.map((r) => r.data.message), []);
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });

    for (const { name, call, sync, expect } of CALLS) {
        const how = sync ? 'answers at once' : 'settles';
        test(`${call} ${how} with ${JSON.stringify(expect)}`, () => {
            assert.deepEqual(data.calls[name], expect);
        });
    }

    test('has frozen namespaces without prototype', () => {
        for (const name of NAMESPACES) {
            assert.deepEqual(data.namespaces[name], { frozen: true, prototype: null }, name);
        }
        assert.deepEqual(data.enumerable, NAMESPACES);
    });

    test('gets log and shell as read-only members that match their global variables', () => {
        for (const name of Object.keys(ADDED_NAMESPACES)) {
            assert.deepEqual(data.added[name], {
                frozen: true, prototype: null, writable: false, configurable: false,
                sameAsVariable: true,
            }, name);
        }
    });

    test('refuses every mock, which leaves the bridge as it was', () => {
        for (const [name, outcome] of Object.entries(data.mocks)) {
            assert.match(outcome, /^TypeError: /, name);
        }
        assert.deepEqual(data.unmocked, { value: '4.0.0' });
    });

    test('may be replaced by the page, after which the bridge still answers', () => {
        assert.deepEqual(data.replaced, {
            now: { replaced: true },
            invoke: { value: '4.0.0' },
            heldNamespace: { value: 'ZVK Veltrum' },
        });
    });
});
