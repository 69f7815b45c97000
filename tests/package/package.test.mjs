// The Debian package of the client, built by CPack from the test build, checked as a
// distribution would check it and then installed and started:
//   - its dependencies come from the binary (dpkg-shlibdeps);
//   - desktop-file-validate, appstreamcli validate and lintian report no error;
//   - the installed files: icon at every hicolor size, metainfo release = package version;
//   - `dpkg -i`, then the installed client (/usr/bin/veltrum, built for the local test service
//     like the test build) starts under Xvfb, reaches the page, and its window class is the
//     installed desktop entry's StartupWMClass. The package is removed again afterwards.
//
// Environment (set by ctest): VELTRUM_BUILD_DIR, the configured and built test build;
// VELTRUM_TEST_PORT, the port of the local service the client was built for. Installing needs
// root (CI runs as root); otherwise that test reports itself skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startSuite, testPort } from '../e2e/harness.mjs';

const APP_ID = 'no.kestrelwerk.veltrum';
const HICOLOR_SIZES = [16, 22, 24, 32, 48, 64, 96, 128, 256, 512];
const buildDir = process.env.VELTRUM_BUILD_DIR;

// Runs a program to its end: { code, stdout, stderr }.
function run(command, args, options = {}) {
    return new Promise((resolve, reject) => {
        execFile(command, args, { encoding: 'utf8', maxBuffer: 16 << 20, ...options }, (error, stdout, stderr) => {
            if (error && typeof error.code !== 'number') reject(new Error(`${command}: ${error.message}`));
            else resolve({ code: error ? error.code : 0, stdout, stderr });
        });
    });
}

async function mustRun(command, args, options) {
    const result = await run(command, args, options);
    assert.equal(result.code, 0, `${command} ${args.join(' ')} failed:\n${result.stdout}${result.stderr}`);
    return result.stdout;
}

function entryValue(text, key) {
    const match = new RegExp(`^${key}=(.*)$`, 'm').exec(text);
    return match ? match[1] : null;
}

let deb = null;
let root = null;
let control = null;

before(async () => {
    assert.ok(buildDir, 'VELTRUM_BUILD_DIR is not set (run through ctest or ./test.sh)');
    await mustRun('cpack', ['-G', 'DEB', '--config', join(buildDir, 'CPackConfig.cmake')], { cwd: buildDir });
    const folder = join(buildDir, 'package');
    const built = readdirSync(folder).filter((name) => name.endsWith('.deb'));
    assert.equal(built.length, 1, `one package in ${folder}: ${built.join(', ')}`);
    deb = join(folder, built[0]);
    root = mkdtempSync(join(tmpdir(), 'veltrum-package-'));
    await mustRun('dpkg-deb', ['-x', deb, root]);
    control = await mustRun('dpkg-deb', ['-f', deb]);
});

after(() => {
    if (root) rmSync(root, { recursive: true, force: true });
});

test('the dependencies are read from the binary', () => {
    const depends = /^Depends: (.*)$/m.exec(control)?.[1] ?? '';
    // dpkg-shlibdeps names each library package the binary links to, with a minimum version.
    for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libsoup-3.0-0', 'libstdc++6']) {
        assert.match(depends, new RegExp(`(^|, )${library.replace(/[.+]/g, '\\$&')}( \\(>= [^)]+\\))?(,|$)`), depends);
    }
    assert.match(control, /^Package: veltrum$/m);
    assert.match(control, /^Version: 4\.0\.0$/m);
});

test('the desktop entry is valid and names the installed program, icon and window class', async () => {
    const file = join(root, 'usr/share/applications', `${APP_ID}.desktop`);
    const result = await run('desktop-file-validate', [file]);
    assert.equal(result.code, 0, result.stdout + result.stderr);
    assert.doesNotMatch(result.stdout + result.stderr, /error/i);
    const entry = readFileSync(file, 'utf8');
    assert.equal(entryValue(entry, 'Exec'), 'veltrum');
    assert.ok(existsSync(join(root, 'usr/bin/veltrum')));
    assert.equal(entryValue(entry, 'Icon'), APP_ID);
    assert.equal(entryValue(entry, 'StartupWMClass'), APP_ID);
});

test('the icon is installed at every hicolor size, each a PNG of its size', () => {
    for (const size of HICOLOR_SIZES) {
        const png = readFileSync(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`));
        assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size}x${size}`);
    }
});

test('the AppStream metainfo is valid, with a screenshot and the package version as release', async () => {
    const file = join(root, 'usr/share/metainfo', `${APP_ID}.metainfo.xml`);
    const result = await run('appstreamcli', ['validate', '--no-net', '--pedantic', file]);
    assert.equal(result.code, 0, result.stdout + result.stderr);
    const xml = readFileSync(file, 'utf8');
    assert.match(xml, new RegExp(`<id>${APP_ID.replace(/\./g, '\\.')}</id>`));
    assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID.replace(/\./g, '\\.')}\\.desktop</launchable>`));
    assert.match(xml, /<screenshot type="default">[\s\S]*<image[^>]*>https:\/\/[^<]+\.png<\/image>/);
    assert.match(xml, /<release version="4\.0\.0" date="\d{4}-\d\d-\d\d">/);
});

test('lintian finds no error', async () => {
    const result = await run('lintian', ['--fail-on', 'error', '--tag-display-limit', '0', deb]);
    assert.equal(result.code, 0, result.stdout + result.stderr);
    assert.doesNotMatch(result.stdout, /^E: /m, result.stdout);
});

// Installing changes the machine: only as root (CI), and never over a package that a person
// installed.
async function installSkipReason() {
    if (process.getuid?.() !== 0) return 'installing the package needs root (CI runs as root)';
    if (!testPort()) return 'VELTRUM_TEST_PORT is not set';
    const { stdout } = await run('dpkg-query', ['-W', '-f=${Status}', 'veltrum']);
    if (/ installed$/.test(stdout)) return 'a veltrum package is installed already; not replacing it';
    return null;
}

test('dpkg -i installs the package and the installed client reaches the page', async (t) => {
    const reason = await installSkipReason();
    if (reason) {
        t.skip(reason);
        return;
    }
    await mustRun('dpkg', ['-i', deb]);
    let suite;
    try {
        const installed = readFileSync(`/usr/share/applications/${APP_ID}.desktop`, 'utf8');
        suite = await startSuite();
        suite.reset();
        const client = suite.launch({ binary: '/usr/bin/veltrum' });
        const { data } = await client.until(suite.service.nextReport({ type: 'loaded' }));
        assert.equal(data.href, suite.service.appUrl);
        const window = await client.until(client.window());
        const wanted = entryValue(installed, 'StartupWMClass');
        assert.deepEqual(await window.wmClass(), { instance: wanted, className: wanted });
        const { code } = await client.closeAndWait();
        assert.equal(code, 0);
    } finally {
        await suite?.close();
        await mustRun('dpkg', ['--purge', 'veltrum']);
    }
});
