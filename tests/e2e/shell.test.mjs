// Opening links and paths outside the client, in the real engine: plugin:shell|open through the
// page API, the interception of clicks on new-window links, and popup windows for the
// new-window requests that the interception leaves alone.
//
// Nothing real is ever launched: the client's PATH holds only fake programs, and the default
// handler for web, mail and telephone addresses is a fake registered through the profile's own
// mimeapps.list and .desktop file. Every fake records the arguments it was started with as one
// file in a folder that the test watches.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, existsSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';

import { startSuite, clientMissing, scenarioPage } from './harness.mjs';
import { fakeDesktop as makeFakeDesktop, readLaunches, launchesReached, clickAt } from './fake_desktop.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

const OUTCOME = `
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value: value === undefined ? '(undefined)' : value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}`;

// The client's children that have ended but were never reaped.
function zombieChildren(pid) {
    const zombies = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        let stat;
        try {
            stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        } catch {
            continue;
        }
        // pid (comm) state ppid ...: comm may hold spaces, so read after the last ")".
        const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (Number(parent) === pid && state === 'Z') zombies.push(Number(entry));
    }
    return zombies;
}

const controlError = (code, at) => 'Scoped command argument at position 0 holds the control ' +
    `character ${code} at character ${at}; control characters are never handed to the system`;

const fakeDesktop = () => makeFakeDesktop(suite);

const SCOPE_ERROR = 'Scoped command argument at position 0 was found, but failed regex validation ' +
    String.raw`^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+`;

describe('shell.open', { skip }, () => {
    test('hands allowed paths to the default handler or the named program, and nothing else', async () => {
        const fakes = fakeDesktop();
        const calls = [
            ['https://example.com/a?b=c'],
            ['mailto:someone@example.com'],
            ['tel:12345'],
            ['https://example.com/with space/x y', 'FireFox'],
            ['https://example.com/', 'google chrome'],
            ['https://example.com/x; touch /tmp/veltrum-pwned "$(id)" `id`', 'firefox'],
            ['https://example.com/\u0007\u001b[31m\ttab', 'firefox'],
            ['file:///etc/passwd'],
            ['https://a'],
            ['HTTPS://example.com/'],
            ['https://example.com/', 'safari'],
            ['https://example.com/\u0000--new-window', 'firefox'],
            ['https://example.com/', 'edge'],
        ];
        suite.reset({
            '/app': scenarioPage({
                script: `${OUTCOME}
(async () => {
    const results = [];
    for (const [path, program] of ${JSON.stringify(calls)}) {
        results.push(await outcome(() => __BRIDGE__.shell.open(path, program)));
    }
    report({ type: 'opened', results });
})();`,
            }),
        });
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const { data } = await client.until(suite.service.nextReport({ type: 'opened' }));
        const ioError = (message, code) => `Scoped shell IO error: ${message} (os error ${code})`;
        assert.deepEqual(data.results, [
            { value: null },
            { value: null },
            { value: null },
            { value: null },
            { value: null },
            { value: null },
            // Control characters never reach the system.
            { error: controlError('U+0007', 20) },
            { error: SCOPE_ERROR },
            { error: SCOPE_ERROR },
            { error: SCOPE_ERROR },
            { error: ioError('Failed to execute child process “safari” (No such file or directory)', 2) },
            { error: controlError('U+0000', 20) },
            { error: 'invalid args `with` for command `open`: unknown program edge' },
        ]);
        const launches = await client.until(launchesReached(fakes.launches, 6));
        const seen = launches.map(({ program, args }) => [program, args]);
        const expected = [
            ['fake-handler', ['https://example.com/a?b=c']],
            ['fake-handler', ['mailto:someone@example.com']],
            ['fake-handler', ['tel:12345']],
            ['firefox', ['https://example.com/with space/x y']],
            ['google-chrome', ['https://example.com/']],
            ['firefox', [calls[5][0]]],
        ];
        const order = (list) => [...list].sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
        assert.deepEqual(order(seen), order(expected));
        // The programs are not the client's children: the client keeps no handle and leaves
        // no zombie behind.
        for (const launch of launches) assert.notEqual(launch.parent, client.pid);
        assert.deepEqual(zombieChildren(client.pid), []);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('shell.open without a handler', { skip }, () => {
    test('answers the system error and launches nothing', async () => {
        const fakes = fakeDesktop();
        // No default handler at all: the profile's mimeapps.list is gone, and the system's data
        // folders are seen through a copy of their entries that leaves out their applications.
        rmSync(join(fakes.profile.configHome, 'mimeapps.list'));
        rmSync(join(fakes.profile.dataHome, 'applications'), { recursive: true });
        const empty = join(fakes.profile.root, 'no-applications');
        mkdirSync(empty);
        const systemData = join(fakes.profile.root, 'system-data');
        mkdirSync(systemData);
        for (const dir of (process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share').split(':')) {
            if (!existsSync(dir)) continue;
            for (const entry of readdirSync(dir)) {
                if (entry === 'applications' || existsSync(join(systemData, entry))) continue;
                symlinkSync(join(dir, entry), join(systemData, entry));
            }
        }
        suite.reset({
            '/app': scenarioPage({
                script: `${OUTCOME}
outcome(() => __BRIDGE__.shell.open('tel:12345')).then((result) => report({ type: 'opened', result }));`,
            }),
        });
        const client = suite.launch({
            profile: fakes.profile,
            env: { ...fakes.env, XDG_DATA_DIRS: systemData, XDG_CONFIG_DIRS: empty },
        });
        const { data } = await client.until(suite.service.nextReport({ type: 'opened' }));
        assert.match(String(data.result.error), /^Scoped shell IO error: .+ \(os error \d+\)$/);
        assert.deepEqual(readLaunches(fakes.launches), []);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('a click on a link meant for a new window', { skip }, () => {
    test('goes to the default handler; the page neither navigates nor opens a window', async () => {
        const fakes = fakeDesktop();
        suite.reset({
            '/app': scenarioPage({
                body: `<p><a id="plain" href="https://example.com/clicked" target="_blank"><span id="inside">Open outside</span></a></p>
<p><a id="upper" href="HTTPS://Example.com/Upper" target="_blank">Upper case</a></p>`,
                script: `
const rect = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
};
document.addEventListener('click', (event) => {
    report({ type: 'clicked', id: event.target.id, prevented: event.defaultPrevented, href: location.href });
});
painted().then(() => report({ type: 'ready', inside: rect('inside'), upper: rect('upper') }));`,
            }),
        });
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const ready = await client.until(suite.service.nextReport({ type: 'ready' }));
        const window = await client.window();

        await clickAt(suite.display, window, ready.data.inside);
        const clicked = await client.until(suite.service.nextReport({ type: 'clicked', id: 'inside' }));
        assert.equal(clicked.data.prevented, true);
        assert.equal(clicked.data.href, suite.service.appUrl);
        let launches = await client.until(launchesReached(fakes.launches, 1));
        assert.deepEqual(launches.map((l) => [l.program, l.args]),
            [['fake-handler', ['https://example.com/clicked']]]);

        // The resolved address of an anchor has a lower-case scheme, so it passes the scope.
        await clickAt(suite.display, window, ready.data.upper);
        await client.until(suite.service.nextReport({ type: 'clicked', id: 'upper' }));
        launches = await client.until(launchesReached(fakes.launches, 2));
        assert.deepEqual(launches.map((l) => l.args[0]).sort(),
            ['https://example.com/Upper', 'https://example.com/clicked']);

        // Still one window of the client, still on the app page.
        const own = [];
        for (const id of suite.display.clients) {
            if ((await suite.display.windowFacts(id)).pid === client.pid) own.push(id);
        }
        assert.deepEqual(own, [window.id]);
        assert.equal(suite.service.requests.filter((r) => r.path === '/app').length, 1);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('popup windows', { skip }, () => {
    test('a sign-in popup reports to its opener and closes itself; no command answers it', async () => {
        // The popup holds its last step until the test has looked at its window.
        let release;
        const released = new Promise((resolve) => { release = resolve; });
        suite.reset({
            '/app': scenarioPage({
                body: `<button id="signin" style="width:200px;height:60px">Sign in</button>
<button id="stay" style="width:200px;height:60px">Help</button>`,
                script: `
let popup = null;
const rect = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
};
document.getElementById('signin').addEventListener('click', () => {
    popup = window.open('/signin', 'signin', 'width=420,height=360');
});
document.getElementById('stay').addEventListener('click', () => {
    window.open('/stay', '_blank');
});
window.addEventListener('message', async (event) => {
    report({ type: 'signed-in', data: event.data, origin: event.origin,
             fromPopup: event.source === popup });
    // The main window's own calls are answered as always.
    const answer = await window.__BRIDGE__.shell.open('https://example.com/from-main');
    report({ type: 'main-opened', answer });
});
painted().then(() => report({ type: 'ready', signin: rect('signin'), stay: rect('stay') }));`,
            }),
            '/signin': scenarioPage({
                title: 'Sign in to Veltrum',
                script: `
(async () => {
    let ipc;
    try {
        const response = await fetch('ipc://localhost/plugin%3Aapp%7Cversion', { method: 'POST', body: '{}' });
        ipc = 'answered ' + response.status;
    } catch (error) {
        ipc = error.name;
    }
    // The engine runs the opener's page scripts here too. A call fails over the scheme and
    // goes on to the message channel, which is never opened for a popup: it must launch
    // nothing and never be answered.
    const switched = new Promise((resolve) => {
        const warn = console.warn;
        console.warn = (...args) => { warn.apply(console, args); queueMicrotask(resolve); };
    });
    window.__BRIDGE__.shell.open('https://example.com/from-popup').then(
        (value) => report({ type: 'popup-answered', value }),
        (error) => report({ type: 'popup-answered', error: String(error) }));
    await switched;
    await report({
        type: 'popup',
        hasOpener: window.opener !== null,
        ipc,
    });
    await fetch('/release');
    window.opener.postMessage({ token: 't-123' }, location.origin);
    window.close();
})();`,
            }),
            '/release': (request, response) => {
                released.then(() => response.end('go'));
            },
            '/stay': scenarioPage({ title: 'Veltrum help', script: `report({ type: 'help' });` }),
        });
        const fakes = fakeDesktop();
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const ready = await client.until(suite.service.nextReport({ type: 'ready' }));
        const main = await client.window();

        await clickAt(suite.display, main, ready.data.signin);
        const popupReport = await client.until(suite.service.nextReport({ type: 'popup' }));
        assert.deepEqual(popupReport.data, { type: 'popup', hasOpener: true, ipc: 'TypeError' });
        // A window of its own, titled by its origin and its page, sized as the page asked.
        const popupWindow = await client.until(suite.display.findWindow(
            { pid: client.pid, title: `${suite.service.origin} \u2014 Sign in to Veltrum` }));
        assert.notEqual(popupWindow.id, main.id);
        assert.deepEqual(await popupWindow.clientSize(), { width: 420, height: 360 });

        release();
        const signedIn = await client.until(suite.service.nextReport({ type: 'signed-in' }));
        assert.deepEqual(signedIn.data, {
            type: 'signed-in', data: { token: 't-123' }, origin: suite.service.origin, fromPopup: true,
        });
        await client.until(popupWindow.gone());
        assert.equal(await main.exists(), true);
        const mainOpened = await client.until(suite.service.nextReport({ type: 'main-opened' }));
        assert.equal(mainOpened.data.answer, null);
        const launches = await client.until(launchesReached(fakes.launches, 1));
        assert.deepEqual(launches.map((l) => l.args), [['https://example.com/from-main']]);
        assert.deepEqual(suite.service.reports.filter((r) => r.data.type === 'popup-answered'), []);

        // A popup that stays open goes with the main window, and the program ends as usual.
        await clickAt(suite.display, main, ready.data.stay);
        // A window shows only its origin until its page has a title: look once the page runs.
        await client.until(suite.service.nextReport({ type: 'help' }));
        const help = await client.until(suite.display.findWindow(
            { pid: client.pid, title: `${suite.service.origin} \u2014 Veltrum help` }));
        assert.notEqual(help.id, main.id);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});
