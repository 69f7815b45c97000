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
    suite.reset(explorerRoutes({ tour: true }));
    const client = suite.launch();
    const { data } = await client.until(suite.service.nextReport({ type: 'loaded' }));
    assert.equal(data.title, 'Veltrum bridge explorer');
    const sections = new Map(data.sections.map((section) => [section.key, section]));
    assert.deepEqual([...sections.keys()], [...NAMESPACES, ...TOOLS]);
    for (const key of NAMESPACES) assert.ok(sections.get(key).calls > 0, `${key} has calls`);
    for (const key of TOOLS) assert.equal(sections.get(key).tools, 1, `${key} has its tool`);

    // The explorer fits the client's window (800 x 600): the page itself never scrolls, only
    // the section shown does.
    assert.deepEqual(data.viewport, { width: 800, height: 600 });
    assert.deepEqual(data.overflow, { width: 0, height: 0 });

    // Shown one after the other, every section is drawn, and each read-only call it makes on
    // showing ends in an answer or a refusal.
    const { data: tour } = await client.until(suite.service.nextReport({ type: 'toured' }));
    assert.deepEqual(tour.sections.map((section) => section.key), [...NAMESPACES, ...TOOLS]);
    for (const section of tour.sections) {
        assert.equal(section.visible, true, section.key);
        assert.equal(section.pending, 0, section.key);
    }
    const shown = new Map(tour.sections.map((section) => [section.key, section]));
    for (const key of ['app', 'window', 'webview', 'webviewWindow', 'path', 'core', 'dpi', 'channel']) {
        const { answers, refusals } = shown.get(key);
        assert.ok(answers + refusals > 0, `${key} shows outcomes`);
    }
    // The page's own version call is granted in every build.
    assert.ok(shown.get('app').answers >= 2);

    const { code } = await client.closeAndWait();
    assert.equal(code, 0);
    const errors = suite.service.reports.filter((report) => report.data.type === 'page-error');
    assert.deepEqual(errors.map((report) => report.data.message), []);
});
