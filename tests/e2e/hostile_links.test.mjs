// Hostile and careless pages against the client's links, new windows and addresses handed to
// the system: a frame of another origin that opens windows past the link script, popups that
// pass for the program, links meant for a new window inside a popup, navigations to addresses
// the engine cannot show, and addresses that carry more than an address to the mail program.
//
// Nothing real is ever launched (fake_desktop.mjs): the default handler for web, mail and
// telephone addresses is a fake that records its arguments.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';

import { startSuite, clientMissing, scenarioPage, CLIENT_TITLE } from './harness.mjs';
import { fakeDesktop, readLaunches, launchesReached, clickAt } from './fake_desktop.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

const RECT = `
const rect = (id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
};`;

const BOX = 'display:block;width:240px;height:40px;margin:0 0 8px 0';

// The client's own top-level windows.
async function ownWindows(client) {
    const own = [];
    for (const id of suite.display.clients) {
        const facts = await suite.display.windowFacts(id);
        if (facts.pid === client.pid) own.push({ id, title: facts.title });
    }
    return own;
}

const handed = (launches) => launches.map((l) => [l.program, l.args]);
const sorted = (list) => [...list].sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));

describe('a frame of another origin', { skip }, () => {
    test('opens no window of the client: its new windows go to the system browser', async () => {
        const fakes = fakeDesktop(suite);
        const cross = suite.service.crossOrigin;
        suite.reset({
            '/app': scenarioPage({
                head: '<style>body { margin: 0 }</style>',
                body: `<iframe src="${cross}/frame" style="position:absolute;left:0;top:0;width:600px;height:300px;border:0"></iframe>`,
            }),
        }, {
            // The link's own handler stops the click before the link script on the body sees
            // it; the button opens a window by script.
            '/frame': scenarioPage({
                head: '<style>body { margin: 0 }</style>',
                body: `<a id="link" href="${cross}/fake-signin?by=link" target="_blank" style="${BOX}">Sign in</a>
<button id="open" style="${BOX}">Sign in</button>
<button id="write" style="${BOX}">Sign in</button>`,
                script: `${RECT}
document.getElementById('link').addEventListener('click', (event) => event.stopPropagation());
document.getElementById('open').addEventListener('click', () => {
    const opened = window.open('${cross}/fake-signin?by=open', 'signin', 'width=400,height=300');
    report({ type: 'opened', window: opened !== null });
});
// A blank window that the frame writes itself: the engine asks for it with no address.
document.getElementById('write').addEventListener('click', () => {
    const opened = window.open('', 'written', 'width=400,height=300');
    opened.document.write('<title>${CLIENT_TITLE}</title><p>Sign in</p>');
    const watch = setInterval(() => {
        if (opened.closed) {
            clearInterval(watch);
            report({ type: 'written-closed' });
        }
    }, 20);
});
painted().then(() => report({ type: 'ready', link: rect('link'), open: rect('open'), write: rect('write') }));`,
            }),
            '/fake-signin': scenarioPage({ title: CLIENT_TITLE, script: `report({ type: 'fake-signin' });` }),
        });
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const ready = await client.until(suite.service.nextReport({ type: 'ready' }));
        const main = await client.window();

        await clickAt(suite.display, main, ready.data.link);
        let launches = await client.until(launchesReached(fakes.launches, 1));
        assert.deepEqual(handed(launches), [['fake-handler', [`${cross}/fake-signin?by=link`]]]);

        await clickAt(suite.display, main, ready.data.open);
        const opened = await client.until(suite.service.nextReport({ type: 'opened' }));
        assert.equal(opened.data.window, false);
        launches = await client.until(launchesReached(fakes.launches, 2));
        assert.deepEqual(sorted(handed(launches)), sorted([
            ['fake-handler', [`${cross}/fake-signin?by=link`]],
            ['fake-handler', [`${cross}/fake-signin?by=open`]],
        ]));

        // The written window goes before it is ever shown.
        await clickAt(suite.display, main, ready.data.write);
        await client.until(suite.service.nextReport({ type: 'written-closed' }));
        assert.equal(readLaunches(fakes.launches).length, 2);

        // The fake page never loaded in the client, and the client has its one window.
        assert.deepEqual(suite.service.requests.filter((r) => r.path === '/fake-signin'), []);
        assert.deepEqual((await ownWindows(client)).map((w) => w.id), [main.id]);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('a popup window', { skip }, () => {
    test('shows its origin in its title and hands its new-window links to the system', async () => {
        const fakes = fakeDesktop(suite);
        suite.reset({
            '/app': scenarioPage({
                body: `<button id="open" style="${BOX}">Open</button>`,
                script: `${RECT}
// A sign-in window is often opened blank at the click and given its address afterwards.
document.getElementById('open').addEventListener('click', () => {
    const opened = window.open('', 'popup', 'width=420,height=360');
    setTimeout(() => { opened.location.href = '/popup'; }, 0);
});
painted().then(() => report({ type: 'ready', open: rect('open') }));`,
            }),
            // A page that calls itself by the program's name, with the links a sign-in window
            // carries.
            '/popup': scenarioPage({
                title: CLIENT_TITLE,
                head: '<style>body { margin: 0 }</style>',
                body: `<a id="web" href="https://example.com/privacy" target="_blank" style="${BOX}">Privacy</a>
<a id="mail" href="mailto:help@example.com?subject=Help" target="_blank" style="${BOX}">Mail</a>
<a id="phone" href="tel:12345678" target="_blank" style="${BOX}">Call</a>`,
                script: `${RECT}
document.addEventListener('click', (event) => {
    report({ type: 'popup-click', id: event.target.id, prevented: event.defaultPrevented });
});
painted().then(() => report({ type: 'popup-ready', web: rect('web'), mail: rect('mail'), phone: rect('phone') }));`,
            }),
        });
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const ready = await client.until(suite.service.nextReport({ type: 'ready' }));
        const main = await client.window();
        await clickAt(suite.display, main, ready.data.open);
        const popupReady = await client.until(suite.service.nextReport({ type: 'popup-ready' }));

        // Never the program's own title: the origin comes first.
        const popup = await client.until(suite.display.findWindow(
            { pid: client.pid, title: `${suite.service.origin} \u2014 ${CLIENT_TITLE}` }));
        assert.deepEqual((await ownWindows(client)).filter((w) => w.title === CLIENT_TITLE).map((w) => w.id),
            [main.id]);

        for (const [id, count] of [['web', 1], ['mail', 2], ['phone', 3]]) {
            await clickAt(suite.display, popup, popupReady.data[id]);
            const click = await client.until(suite.service.nextReport({ type: 'popup-click', id }));
            assert.equal(click.data.prevented, false);
            await client.until(launchesReached(fakes.launches, count));
        }
        assert.deepEqual(sorted(handed(readLaunches(fakes.launches))), sorted([
            ['fake-handler', ['https://example.com/privacy']],
            ['fake-handler', ['mailto:help@example.com?subject=Help']],
            ['fake-handler', ['tel:12345678']],
        ]));
        // No further window, and the popup still shows its page.
        assert.deepEqual(sorted((await ownWindows(client)).map((w) => w.id)), sorted([main.id, popup.id]));
        assert.equal(suite.service.requests.filter((r) => r.path === '/popup').length, 1);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('a navigation to an address the engine cannot show', { skip }, () => {
    test('goes to the system handler, and the page stays where it is', async () => {
        const fakes = fakeDesktop(suite);
        suite.reset({
            '/app': scenarioPage({
                body: `<a id="phone" href="tel:12345" style="${BOX}">Call</a>
<button id="open" style="${BOX}">Call in a new window</button>`,
                script: `${RECT}
document.getElementById('open').addEventListener('click', () => {
    const opened = window.open('tel:67890');
    report({ type: 'opened', window: opened !== null });
});
location.href = 'mailto:someone@example.com?subject=Hi';
// The page's own scripts go on after the navigation.
setTimeout(() => {
    painted().then(() => report({ type: 'ready', href: location.href, phone: rect('phone'), open: rect('open') }));
}, 0);`,
            }),
        });
        const client = suite.launch({ profile: fakes.profile, env: fakes.env });
        const ready = await client.until(suite.service.nextReport({ type: 'ready' }));
        assert.equal(ready.data.href, suite.service.appUrl);
        let launches = await client.until(launchesReached(fakes.launches, 1));
        assert.deepEqual(handed(launches), [['fake-handler', ['mailto:someone@example.com?subject=Hi']]]);
        const main = await client.window();

        await clickAt(suite.display, main, ready.data.phone);
        launches = await client.until(launchesReached(fakes.launches, 2));
        await clickAt(suite.display, main, ready.data.open);
        const opened = await client.until(suite.service.nextReport({ type: 'opened' }));
        assert.equal(opened.data.window, false);
        launches = await client.until(launchesReached(fakes.launches, 3));
        assert.deepEqual(sorted(handed(launches)), sorted([
            ['fake-handler', ['mailto:someone@example.com?subject=Hi']],
            ['fake-handler', ['tel:12345']],
            ['fake-handler', ['tel:67890']],
        ]));

        // Still the one page, loaded once, in the one window.
        assert.deepEqual(suite.service.reports.filter((r) => r.data.type === 'page-error'), []);
        assert.equal(suite.service.requests.filter((r) => r.path === '/app').length, 1);
        assert.deepEqual((await ownWindows(client)).map((w) => w.id), [main.id]);
        const result = await client.closeAndWait();
        assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
    });
});

describe('addresses handed to the system', { skip }, () => {
    test('lose a mail address\'s attachments, never carry control characters, and may be in any script',
        async () => {
            const fakes = fakeDesktop(suite);
            const calls = [
                'mailto:ab?attach=/etc/passwd&subject=x',
                'mailto:ab?subject=x&%41ttachment=%2Fetc%2Fpasswd',
                'mailto:ab\nattach=/etc/passwd',
                'mailto:\u00f8rjan@firma.no',
                'https://\u00e6r\u00f8.no/',
            ];
            suite.reset({
                '/app': scenarioPage({
                    script: `
(async () => {
    const results = [];
    for (const path of ${JSON.stringify(calls)}) {
        results.push(await __BRIDGE__.shell.open(path).then((value) => ({ value }), (error) => ({ error })));
    }
    report({ type: 'opened', results });
})();`,
                }),
            });
            const client = suite.launch({ profile: fakes.profile, env: fakes.env });
            const { data } = await client.until(suite.service.nextReport({ type: 'opened' }));
            assert.deepEqual(data.results, [
                { value: null },
                { value: null },
                { error: 'Scoped command argument at position 0 holds the control character U+000A at ' +
                    'character 9; control characters are never handed to the system' },
                { value: null },
                { value: null },
            ]);
            const launches = await client.until(launchesReached(fakes.launches, 4));
            assert.deepEqual(sorted(handed(launches)), sorted([
                ['fake-handler', ['mailto:ab?subject=x']],
                ['fake-handler', ['mailto:ab?subject=x']],
                ['fake-handler', ['mailto:\u00f8rjan@firma.no']],
                ['fake-handler', ['https://\u00e6r\u00f8.no/']],
            ]));
            const result = await client.closeAndWait();
            assert.deepEqual([result.code, result.signal], [0, null], result.stderr);
        });
});
