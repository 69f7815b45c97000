// The client as a desktop program: its window's class matches its desktop entry, and standard
// WebDriver automation (the engine's own WebKitWebDriver) can drive it when, and only when,
// BRIDGE_WEBVIEW_AUTOMATION is "true".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';

import { startSuite, clientMissing, clientBinary, sanitizerEnv, scenarioPage } from './harness.mjs';
import { Driver, DRIVER_BINARY } from './webdriver.mjs';

const DESKTOP_ENTRY = new URL('../../resources/linux/no.kestrelwerk.veltrum.desktop', import.meta.url);

// The value of a key of the desktop entry's main group.
function desktopEntryValue(text, key) {
    const match = new RegExp(`^${key}=(.*)$`, 'm').exec(text);
    return match ? match[1] : null;
}

function driverMissing() {
    const missing = clientMissing();
    if (missing) return missing;
    try {
        execFileSync('which', [DRIVER_BINARY], { stdio: 'ignore' });
        return false;
    } catch {
        return `${DRIVER_BINARY} is not installed (Debian: webkit2gtk-driver; scripts/setup.sh)`;
    }
}

let suite;
before(async () => { suite = await startSuite(); });
after(() => suite?.close());

// The environment the driver runs in, and so the client it starts: the suite's display and a
// fresh profile.
function driverEnv(extra) {
    const profile = suite.profile();
    return {
        PATH: process.env.PATH,
        LANG: 'C.UTF-8',
        DISPLAY: suite.display.name,
        NO_AT_BRIDGE: '1',
        ...sanitizerEnv(),
        ...profile.env,
        ...extra,
    };
}

test('the window class is the StartupWMClass of the desktop entry', { skip: clientMissing() }, async () => {
    const wanted = desktopEntryValue(readFileSync(DESKTOP_ENTRY, 'utf8'), 'StartupWMClass');
    assert.equal(wanted, 'no.kestrelwerk.veltrum');
    suite.reset();
    const client = suite.launch();
    const window = await client.until(client.window());
    assert.deepEqual(await window.wmClass(), { instance: wanted, className: wanted });
    const { code } = await client.closeAndWait();
    assert.equal(code, 0);
});

const BUTTON_PAGE = scenarioPage({
    title: 'Automation',
    body: '<button id="go" style="width: 200px; height: 80px">Go</button><p id="state">idle</p>',
    script: `
document.getElementById('go').addEventListener('click', (event) => {
    document.getElementById('state').textContent = 'clicked';
    report({ type: 'clicked', trusted: event.isTrusted });
});
painted().then(() => report({ type: 'loaded', webdriver: navigator.webdriver }));`,
});

test('a WebDriver session drives the client with BRIDGE_WEBVIEW_AUTOMATION=true', { skip: driverMissing() }, async () => {
    suite.reset({ '/app': BUTTON_PAGE });
    const driver = await Driver.start({ env: driverEnv({ BRIDGE_WEBVIEW_AUTOMATION: 'true' }) });
    try {
        const session = await driver.newSession({ binary: clientBinary() });
        const { data: loaded } = await suite.service.nextReport({ type: 'loaded' });
        assert.equal(loaded.webdriver, true);
        assert.equal(await session.url(), suite.service.appUrl);
        assert.equal(await session.title(), 'Automation');

        const button = await session.findElement('css selector', '#go');
        await session.click(button);
        const { data } = await suite.service.nextReport({ type: 'clicked' });
        assert.equal(data.trusted, true);
        const state = await session.findElement('css selector', '#state');
        assert.equal(await session.text(state), 'clicked');

        // A script of the session reaches the bridge like the page's own scripts.
        const version = await session.executeAsync(`
const done = arguments[arguments.length - 1];
__BRIDGE__.app.getVersion().then((version) => done({ version }), (error) => done({ error: String(error) }));`);
        assert.deepEqual(version, { version: '4.0.0' });
        assert.equal(await session.execute('return window.isBridge;'), true);
        await session.delete();
    } finally {
        await driver.stop();
    }
});

// Without the variable the engine refuses automation: the driver's request for a new session
// finds no browsing context and stays unanswered (the driver itself sets no time limit on it),
// while the client it started shows the page as usual, not marked as driven by WebDriver.
const PLAIN_PAGE = scenarioPage({
    script: `painted().then(() => report({ type: 'loaded', webdriver: navigator.webdriver }));`,
});

for (const value of [undefined, '1', 'TRUE']) {
    test(`no WebDriver session attaches with BRIDGE_WEBVIEW_AUTOMATION=${value ?? '(unset)'}`, { skip: driverMissing() }, async () => {
        suite.reset({ '/app': PLAIN_PAGE });
        const driver = await Driver.start({ env: driverEnv(value === undefined ? {} : { BRIDGE_WEBVIEW_AUTOMATION: value }) });
        let outcome = 'waiting';
        const attempt = driver.newSession({ binary: clientBinary() }).then(
            () => { outcome = 'session created'; },
            (error) => { outcome = `session failed: ${error.message}`; });
        try {
            const { data } = await suite.service.nextReport({ type: 'loaded' });
            assert.equal(data.webdriver, false);
            assert.equal(outcome, 'waiting');
        } finally {
            await driver.stop();
            await attempt;
        }
        // The client outlives the driver; close its window as a user would.
        const window = await suite.display.findWindow({ title: 'ZVK Veltrum' });
        await window.close();
        await window.gone();
    });
}
