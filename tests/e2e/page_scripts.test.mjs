// The injected page scripts in the real engine: that they run before the page's own scripts,
// that their globals resist page script, that child frames get them with the main window's
// metadata, and the addresses convertFileSrc gives for the schemes the client serves.
//
// One client run serves the whole file: the app page checks itself and holds two frames, one
// from the frontend origin and one from the second origin, which report on their own.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Turns a call's result into a report value: { value } or { error }, an Error as "Name: text".
// A scenario that breaks off reports why.
const OUTCOME = `
function reportFailure(error) {
    report({ type: 'page-error', message: String(error && error.stack || error) });
}
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}`;

// The first script of the document, ahead of every other script of the page, records what
// already exists and starts a call at once.
const FIRST_SCRIPT = `<script>
window.firstSight = {
    scriptsSoFar: document.scripts.length,
    readyState: document.readyState,
    isBridge: window.isBridge,
    ipc: typeof (window.ipc && window.ipc.postMessage),
    invoke: typeof (window.__BRIDGE_INTERNALS__ && window.__BRIDGE_INTERNALS__.invoke),
    globalApi: typeof window.__BRIDGE__,
    logNamespace: typeof (window.__BRIDGE__ && window.__BRIDGE__.log),
    shellNamespace: typeof (window.__BRIDGE__ && window.__BRIDGE__.shell),
};
try {
    window.firstCall = window.__BRIDGE_INTERNALS__.invoke('plugin:app|version');
} catch (error) {
    window.firstCall = Promise.reject(error);
}
</script>`;

// Puts a script at the very start of <head>, before the scenario page's own report script.
function withFirstScript(html, script) {
    return html.replace('<head>', `<head>\n${script}`);
}

const READ_ONLY = { writable: false, enumerable: false, configurable: false };
const INTERNAL_MEMBERS = ['plugins', 'postMessage', 'metadata', '__BRIDGE_PATTERN__', 'ipc',
    'convertFileSrc', 'transformCallback', 'invoke'];

// Tries to replace a property in every way page script has: defineProperty, assignment in
// strict code, assignment in sloppy code, delete. Reports what threw and whether the value
// stayed.
const ATTACK = `
function attack(target, name) {
    'use strict';
    const threw = (change) => {
        try {
            change();
            return 'no error';
        } catch (error) {
            return error.name;
        }
    };
    const original = target[name];
    const found = Object.getOwnPropertyDescriptor(target, name);
    const result = {
        descriptor: found && { writable: found.writable, enumerable: found.enumerable,
                               configurable: found.configurable },
        defineProperty: threw(() => Object.defineProperty(target, name, { value: 'replaced' })),
        strictAssign: threw(() => { target[name] = 'replaced'; }),
        strictDelete: threw(() => { delete target[name]; }),
    };
    new Function('target', 'name', 'target[name] = "replaced"; delete target[name];')(target, name);
    result.unchanged = target[name] === original;
    return result;
}`;

const APP_SCRIPT = `${OUTCOME}
${ATTACK}
(async () => {
    const internals = window.__BRIDGE_INTERNALS__;
    const version = await outcome(() => window.firstCall);
    report({ type: 'first-sight', ...window.firstSight, version });

    const assetUrl = internals.convertFileSrc('a b', 'asset');
    report({
        type: 'convert',
        asset: assetUrl,
        defaultProtocol: internals.convertFileSrc('a b'),
        ipc: internals.convertFileSrc('plugin:app|version', 'ipc'),
        throughCore: window.__BRIDGE__.core.convertFileSrc('dir/ä?#', 'asset'),
        // No scheme of the client serves the asset protocol.
        load: await outcome(() => fetch(assetUrl).then((response) => response.status)),
    });

    const windowGlobals = {};
    for (const name of ['isBridge', 'ipc', '__BRIDGE_INTERNALS__']) {
        windowGlobals[name] = attack(window, name);
    }
    const members = {};
    for (const name of ${JSON.stringify(INTERNAL_MEMBERS)}) members[name] = attack(internals, name);
    const pattern = internals.__BRIDGE_PATTERN__;
    const facts = {
        isBridge: window.isBridge,
        ipcFrozen: Object.isFrozen(window.ipc),
        ipcPostMessage: attack(window.ipc, 'postMessage'),
        pathMember: attack(internals.plugins, 'path'),
        pattern: { frozen: Object.isFrozen(pattern), name: pattern.pattern },
        invokeStillWorks: await outcome(() => internals.invoke('plugin:app|version')),
    };
    const before = Object.getOwnPropertyDescriptor(window, '__BRIDGE__');
    window.__BRIDGE__ = 1;
    facts.globalApi = {
        descriptor: { writable: before.writable, enumerable: before.enumerable,
                      configurable: before.configurable },
        afterAssign: window.__BRIDGE__,
    };
    report({ type: 'read-only', windowGlobals, members, facts });
})().catch(reportFailure);`;

// A frame reports the bridge as it finds it there, and whether a granted call goes through.
const FRAME_SCRIPT = `${OUTCOME}
(async () => {
    const internals = window.__BRIDGE_INTERNALS__;
    const metadata = internals && internals.metadata;
    report({
        type: 'frame',
        origin: location.origin,
        inFrame: window !== window.top,
        isBridge: window.isBridge,
        windowLabel: metadata && metadata.currentWindow.label,
        webviewLabel: metadata && metadata.currentWebview.label,
        globalApi: typeof window.__BRIDGE__,
        version: await outcome(() => internals.invoke('plugin:app|version')),
    });
})().catch(reportFailure);`;

describe('the page scripts in the app page and its frames', { skip }, () => {
    let client;
    let reports;
    before(async () => {
        suite.reset({
            '/app': withFirstScript(scenarioPage({
                body: `<iframe src="/frame"></iframe>
<iframe src="${suite.service.crossOrigin}/frame"></iframe>`,
                script: APP_SCRIPT,
            }), FIRST_SCRIPT),
            '/frame': scenarioPage({ script: FRAME_SCRIPT }),
        }, {
            '/frame': scenarioPage({ script: FRAME_SCRIPT }),
        });
        client = suite.launch();
        const next = (match) => client.until(suite.service.nextReport(match));
        const [firstSight, convert, readOnly, localFrame, crossFrame] = await Promise.all([
            next({ type: 'first-sight' }),
            next({ type: 'convert' }),
            next({ type: 'read-only' }),
            next((data, { listener }) => data.type === 'frame' && listener === 'main'),
            next((data, { listener }) => data.type === 'frame' && listener === 'cross'),
        ]);
        reports = { firstSight, convert, readOnly, localFrame, crossFrame };
    });
    after(async () => {
        if (!client) return;
        const errors = suite.service.reports.filter((r) => r.data.type === 'page-error');
        const result = await client.closeAndWait();
        assert.deepEqual(errors.map((r) => r.data.message), []);
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });

    test('run before the first script of the page', () => {
        const { data } = reports.firstSight;
        assert.deepEqual(data, {
            type: 'first-sight',
            scriptsSoFar: 1,
            readyState: 'loading',
            isBridge: true,
            ipc: 'function',
            invoke: 'function',
            globalApi: 'object',
            logNamespace: 'object',
            shellNamespace: 'object',
            // A call made while the document is still being parsed is answered.
            version: { value: '4.0.0' },
        });
    });

    test('define isBridge, ipc and __BRIDGE_INTERNALS__ read-only on window', () => {
        const { windowGlobals, facts } = reports.readOnly.data;
        for (const [name, result] of Object.entries(windowGlobals)) {
            assert.deepEqual(result, {
                descriptor: READ_ONLY,
                defineProperty: 'TypeError',
                strictAssign: 'TypeError',
                strictDelete: 'TypeError',
                unchanged: true,
            }, name);
        }
        assert.equal(facts.isBridge, true);
    });

    test('freeze ipc and keep every member of __BRIDGE_INTERNALS__ in place', () => {
        const { members, facts } = reports.readOnly.data;
        assert.deepEqual(Object.keys(members), INTERNAL_MEMBERS);
        const all = { ...members, 'plugins.path': facts.pathMember };
        for (const [name, result] of Object.entries(all)) {
            assert.deepEqual(result, {
                descriptor: READ_ONLY,
                defineProperty: 'TypeError',
                strictAssign: 'TypeError',
                strictDelete: 'TypeError',
                unchanged: true,
            }, name);
        }
        assert.equal(facts.ipcFrozen, true);
        assert.deepEqual(facts.ipcPostMessage, {
            descriptor: { writable: false, enumerable: true, configurable: false },
            defineProperty: 'TypeError',
            strictAssign: 'TypeError',
            strictDelete: 'TypeError',
            unchanged: true,
        });
        assert.deepEqual(facts.pattern, { frozen: true, name: 'brownfield' });
        assert.deepEqual(facts.invokeStillWorks, { value: '4.0.0' });
    });

    test('make __BRIDGE__ a plain property that page script may replace', () => {
        assert.deepEqual(reports.readOnly.data.facts.globalApi, {
            descriptor: { writable: true, enumerable: true, configurable: true },
            afterAssign: 1,
        });
    });

    test('run in a frame of the frontend origin with the main window\'s metadata', () => {
        const { data } = reports.localFrame;
        assert.deepEqual(data, {
            type: 'frame',
            origin: `https://localhost:${suite.service.port}`,
            inFrame: true,
            isBridge: true,
            windowLabel: 'main',
            webviewLabel: 'main',
            globalApi: 'object',
            version: { value: '4.0.0' },
        });
    });

    test('run in a frame of another origin, whose calls are refused', () => {
        const { data } = reports.crossFrame;
        assert.deepEqual(data, {
            type: 'frame',
            origin: suite.service.crossOrigin,
            inFrame: true,
            isBridge: true,
            windowLabel: 'main',
            webviewLabel: 'main',
            globalApi: 'object',
            version: { error: 'Command plugin:app|version not allowed by ACL' },
        });
    });

    test('convertFileSrc gives the own-scheme address form of this engine', () => {
        const { data } = reports.convert;
        assert.equal(data.asset, 'asset://localhost/a%20b');
        assert.equal(data.defaultProtocol, 'asset://localhost/a%20b');
        assert.equal(data.ipc, 'ipc://localhost/plugin%3Aapp%7Cversion');
        assert.equal(data.throughCore, 'asset://localhost/dir%2F%C3%A4%3F%23');
        assert.ok('error' in data.load, `loading ${data.asset} gave ${JSON.stringify(data.load)}`);
    });
});
