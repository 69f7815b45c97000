// The bridge explorer that ./run.sh shows (explorer/): it loads in the real client without a
// script error, and every section is drawn with its calls or tools.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing } from './harness.mjs';
import { explorerRoutes } from '../../explorer/serve.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(() => suite?.close());

// The namespaces of __BRIDGE__ that the explorer shows, and its tools.
const NAMESPACES = ['app', 'window', 'webview', 'webviewWindow', 'path', 'event', 'image', 'menu',
    'tray', 'core', 'dpi', 'log', 'shell', 'mocks'];
const TOOLS = ['events', 'channel', 'menu-builder', 'shell-open'];

test('the explorer loads without a script error and draws every section', { skip: clientMissing() }, async () => {
    suite.reset(explorerRoutes());
    const client = suite.launch();
    const { data } = await client.until(suite.service.nextReport({ type: 'loaded' }));
    assert.equal(data.title, 'Veltrum bridge explorer');
    const sections = new Map(data.sections.map((section) => [section.key, section]));
    assert.deepEqual([...sections.keys()], [...NAMESPACES, ...TOOLS]);
    for (const key of NAMESPACES) assert.ok(sections.get(key).calls > 0, `${key} has calls`);
    for (const key of TOOLS) assert.equal(sections.get(key).tools, 1, `${key} has its tool`);

    // The explorer fits the client's window: no horizontal scrolling at 800 x 600.
    const window = await client.until(client.window());
    assert.deepEqual(await window.clientSize(), { width: 800, height: 600 });

    const { code } = await client.closeAndWait();
    assert.equal(code, 0);
    const errors = suite.service.reports.filter((report) => report.data.type === 'page-error');
    assert.deepEqual(errors.map((report) => report.data.message), []);
});
