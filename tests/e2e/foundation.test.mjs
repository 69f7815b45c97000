// The client's foundation end to end: what it asks the service for first, its window, its
// profile folder and what survives a restart, how it ends, and how it fails to start.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { statSync, rmSync } from 'node:fs';
import { randomUUID } from 'node:crypto';

import { startSuite, clientMissing, scenarioPage, CLIENT_TITLE } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

describe('a run from start to close', { skip }, () => {
    let client;
    let profile;
    before(async () => {
        suite.reset();
        profile = suite.profile();
        // The data folder's parents do not exist yet: the client creates the whole path.
        rmSync(profile.dataHome, { recursive: true, force: true });
        client = suite.launch({ profile });
        await client.until(suite.service.nextReport({ type: 'loaded' }));
    });
    after(() => client?.kill());

    test('asks the service for /app?desktopVersion=4 first', () => {
        const [first] = suite.service.requests;
        assert.equal(first.listener, 'main');
        assert.equal(first.method, 'GET');
        assert.equal(first.url, '/app?desktopVersion=4');
        assert.equal(first.headers.host, `localhost:${suite.service.port}`);
    });

    test(`shows the page in an 800 x 600 client area titled "${CLIENT_TITLE}"`, async () => {
        const window = await client.until(client.window());
        // The page's own title ("Veltrum demo") does not replace the window's.
        assert.equal(await window.title(), CLIENT_TITLE);
        assert.deepEqual(await window.clientSize(), { width: 800, height: 600 });
    });

    test('creates its profile folder under XDG_DATA_HOME', () => {
        assert.ok(statSync(profile.clientFolder).isDirectory());
    });

    test('ends with exit code 0 when the window manager closes the window', async () => {
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('the profile across two runs', { skip }, () => {
    test('keeps cookies and local storage', async () => {
        const profile = suite.profile();
        const token = randomUUID();
        suite.reset({
            '/app': {
                headers: { 'set-cookie': `probe=${token}; Max-Age=86400; Path=/; Secure; SameSite=Lax` },
                body: scenarioPage({ script: `
                    localStorage.setItem('probe', ${JSON.stringify(token)});
                    report({ type: 'stored' });` }),
            },
        });
        const first = suite.launch({ profile });
        await first.until(suite.service.nextReport({ type: 'stored' }));
        assert.equal((await first.closeAndWait()).code, 0);

        suite.reset({
            '/app': scenarioPage({ script: `report({ type: 'read', value: localStorage.getItem('probe') });` }),
        });
        const second = suite.launch({ profile });
        const { data } = await second.until(suite.service.nextReport({ type: 'read' }));
        const request = await suite.service.nextRequest({ path: '/app' });
        assert.match(request.headers.cookie ?? '(no cookie header)', new RegExp(`(^|; )probe=${token}(;|$)`));
        assert.equal(data.value, token);
        assert.equal((await second.closeAndWait()).code, 0);
    });
});

describe('a page that calls window.close()', { skip }, () => {
    test('leaves the native window open', async () => {
        suite.reset({
            '/app': scenarioPage({ script: `
                painted().then(() => {
                    window.close();
                    report({ type: 'close-called' }, { keepalive: true });
                });` }),
        });
        const client = suite.launch();
        const window = await client.until(client.window());
        await client.until(suite.service.nextReport({ type: 'close-called' }));
        assert.equal(await window.exists(), true);
        assert.deepEqual(await window.clientSize(), { width: 800, height: 600 });
        assert.equal(client.ended, false, 'the client ended after the page called window.close()');
        assert.equal((await client.closeAndWait()).code, 0);
    });
});

describe('a start-up failure', { skip }, () => {
    const cases = [
        { name: 'no DISPLAY', env: { DISPLAY: undefined } },
        // Nothing listens on display 59999: the X connection fails.
        { name: 'a DISPLAY without an X server', env: { DISPLAY: ':59999' } },
    ];
    for (const { name, env } of cases) {
        test(`with ${name} ends with 101 and one line on the error stream`, async () => {
            suite.reset();
            const { code, signal, stderr } = await suite.launch({ env }).exited;
            assert.deepEqual([code, signal], [101, null], stderr);
            assert.match(stderr, /^[^\n]+\n?$/, `expected exactly one line, got:\n${stderr}`);
            assert.deepEqual(suite.service.requests, []);
        });
    }
});

describe('a frame from the second origin', { skip }, () => {
    test('loads over verified TLS and reports to its own origin', async () => {
        suite.reset({
            '/app': scenarioPage({ body: `<iframe src="${suite.service.crossOrigin}/frame"></iframe>` }),
        }, {
            '/frame': scenarioPage({ script: `report({ type: 'frame', origin: location.origin });` }),
        });
        const client = suite.launch();
        const { data, listener } = await client.until(suite.service.nextReport({ type: 'frame' }));
        assert.equal(listener, 'cross');
        assert.equal(data.origin, suite.service.crossOrigin);
        assert.equal((await client.closeAndWait()).code, 0);
    });
});
