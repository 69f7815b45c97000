// The path, image and resources groups and the tray answer, called by the page through the
// global API object by both transports. The folders come from the test's own HOME and XDG
// variables (and a user-dirs.dirs it writes), so every expected path is known exactly.
//
// One client run per transport: the page makes its calls one after another and reports what
// each settled with.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { realpathSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { startSuite, clientMissing, clientBinary, scenarioPage, PROFILE_FOLDER } from './harness.mjs';

const skip = clientMissing();

let suite;
before(async () => { if (!skip) suite = await startSuite(); });
after(() => suite?.close());

// Fetches to the ipc scheme are "connect" requests; 'self' leaves the page's own reports free.
const BLOCK_SCHEME = { 'content-security-policy': "connect-src 'self'" };

const DIRECTORY_LIST = Array.from({ length: 23 }, (_, i) => i + 1).join(', ');
const directoryError = (value) => 'invalid args `directory` for command `resolve_directory`: ' +
    `invalid value: ${value}, expected one of: ${DIRECTORY_LIST}`;

// Each entry: a name and the expression the page awaits. The page reports { value } or
// { error } for each, in order.
const CALLS = [
    ['join', `B.path.join('a', 'b/', '../c')`],
    ['join nothing', `B.path.join()`],
    ['join rooted', `B.path.join('/a', '/b')`],
    ['resolve', `B.path.resolve('/a', '..', '..')`],
    ['normalize', `B.path.normalize('a/./b/../c/')`],
    ['normalize dot', `B.path.normalize('.')`],
    ['dirname', `B.path.dirname('/a/b.txt')`],
    ['dirname root', `B.path.dirname('/')`],
    ['extname', `B.path.extname('archive.tar.gz')`],
    ['extname none', `B.path.extname('.profile')`],
    ['basename', `B.path.basename('/a/b.txt', '.txt')`],
    ['basename none', `B.path.basename('a/..')`],
    ['is absolute', `B.path.isAbsolute('/x')`],
    ['is relative', `B.path.isAbsolute('x/y')`],
    ['app data', `B.path.appDataDir()`],
    ['app log', `B.path.appLogDir()`],
    ['resource', `B.path.resolveResource('../x')`],
    ['home', `B.path.homeDir()`],
    ['download', `B.path.downloadDir()`],
    ['audio', `B.path.audioDir()`],
    ['app cache', `B.path.appCacheDir()`],
    ['runtime', `B.path.runtimeDir()`],
    ['directory 0', `I.invoke('plugin:path|resolve_directory', { directory: 0 })`],
    ['directory 24', `I.invoke('plugin:path|resolve_directory', { directory: 24 })`],
    ['long path', `B.path.normalize('a/'.repeat(1 << 19)).then((p) => p.length)`],
    ['nul in path', `B.path.basename('a\\u0000b')`],
    ['image', `(async () => {
        const image = await B.image.Image.new([1, 2, 3, 4, 5, 6, 7, 8], 2, 1);
        const other = await B.image.Image.new([], 0, 0);
        const bytes = Array.from(await image.rgba());
        const size = await image.size();
        const first = await image.close();
        const second = await image.close().then(() => 'closed twice', (e) => e);
        return { different: image.rid !== other.rid, bytes, size, first, second,
                 rid: image.rid };
    })()`],
    ['image overflowing size', `B.image.Image.new([0], 4294967295, 4294967295)
        .then((image) => image.size())`],
    ['image bad byte', `B.image.Image.new([1, 2.5], 1, 1)`],
    ['image text byte', `B.image.Image.new(['1'], 1, 1)`],
    ['image large', `(async () => {
        const bytes = Array.from({ length: 1 << 16 }, (_, i) => i % 251);
        const image = await B.image.Image.new(bytes, 128, 128);
        const back = await image.rgba();
        await image.close();
        return back.length === bytes.length && back.every((b, i) => b === bytes[i]);
    })()`],
    ['from bytes', `B.image.Image.fromBytes([1])`],
    ['tray', `I.invoke('plugin:tray|get_by_id', { id: 'x' })`],
    ['default icon', `I.invoke('plugin:app|default_window_icon')`],
];

const SCRIPT = `
const B = window.__BRIDGE__;
const I = window.__BRIDGE_INTERNALS__;
function outcome(call) {
    return Promise.resolve().then(call).then(
        (value) => ({ value }),
        (error) => ({ error: error instanceof Error ? error.name + ': ' + error.message : error }));
}
(async () => {
    const results = {};
    ${CALLS.map(([name, expression]) =>
        `results[${JSON.stringify(name)}] = await outcome(() => ${expression});`).join('\n    ')}
    report({ type: 'results', results });
})().catch((error) => report({ type: 'page-error', message: String(error && error.stack) }));`;

function expectedResults(profile) {
    const app = join(profile.dataHome, PROFILE_FOLDER);
    return {
        'join': { value: 'a/c' },
        'join nothing': { value: '.' },
        'join rooted': { value: '/a/b' },
        'resolve': { value: '/' },
        'normalize': { value: 'a/c/' },
        'normalize dot': { value: '.' },
        'dirname': { value: '/a' },
        'dirname root': { error: 'path does not have a parent' },
        'extname': { value: 'gz' },
        'extname none': { error: 'path does not have an extension' },
        'basename': { value: 'b' },
        'basename none': { error: 'path does not have a basename' },
        'is absolute': { value: true },
        'is relative': { value: false },
        'app data': { value: app },
        'app log': { value: join(app, 'logs') },
        // The folder of the executable as the system reports it: links resolved.
        'resource': { value: join(dirname(realpathSync(clientBinary())), '_up_', 'x') },
        'home': { value: profile.home },
        'download': { value: join(profile.home, 'Down loads') },
        'audio': { error: 'unknown path' },
        // XDG_CACHE_HOME is relative in this run, so the default below HOME applies.
        'app cache': { value: join(profile.home, '.cache', PROFILE_FOLDER) },
        'runtime': { value: profile.runtimeDir },
        'directory 0': { error: directoryError(0) },
        'directory 24': { error: directoryError(24) },
        'long path': { value: 1 << 20 },
        'nul in path': { value: 'a\u0000b' },
        'image overflowing size': { value: { width: 4294967295, height: 4294967295 } },
        'image bad byte': { error: 'invalid args `rgba` for command `new`: invalid value: 2.5, ' +
            'expected an integer from 0 to 255 at index 1' },
        'image text byte': { error: 'invalid args `rgba` for command `new`: type must be ' +
            'number, but is string at index 0' },
        'image large': { value: true },
        'from bytes': { error: 'Image.fromBytes is only available with support for the ICO or ' +
            'PNG image formats, which this program does not include' },
        'tray': { error: 'plugin tray not found' },
        // Not granted to any page.
        'default icon': { error: 'Command plugin:app|default_window_icon not allowed by ACL' },
    };
}

describe('the path, image and resources groups', { skip }, () => {
    const transports = [
        { name: 'by the scheme transport', headers: {} },
        { name: 'by the message transport', headers: BLOCK_SCHEME },
    ];
    for (const { name, headers } of transports) {
        test(`answer the page ${name}`, async () => {
            const profile = suite.profile();
            writeFileSync(join(profile.configHome, 'user-dirs.dirs'),
                '# test folders\nXDG_DOWNLOAD_DIR="$HOME/Down loads/"\n');
            suite.reset({ '/app': { headers, body: scenarioPage({ script: SCRIPT }) } });
            const client = suite.launch({ profile, env: { XDG_CACHE_HOME: 'relative/cache' } });
            const { data } = await client.until(suite.service.nextReport({ type: 'results' }));
            const result = await client.closeAndWait();
            assert.deepEqual([result.code, result.signal], [0, null], result.stderr);

            const expected = expectedResults(profile);
            const { image, ...rest } = data.results;
            for (const [call, outcome] of Object.entries(expected)) {
                assert.deepEqual(rest[call], outcome, call);
            }
            // Two images get different ids; closing once answers null, twice the invalid text.
            assert.deepEqual(image.value && {
                ...image.value, rid: undefined, second: undefined,
            }, {
                different: true, bytes: [1, 2, 3, 4, 5, 6, 7, 8], size: { width: 2, height: 1 },
                first: null, rid: undefined, second: undefined,
            }, JSON.stringify(image));
            assert.equal(image.value.second, `The resource id ${image.value.rid} is invalid.`);
        });
    }
});
