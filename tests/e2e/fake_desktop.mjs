// A desktop of fakes for the tests that hand addresses to the system: nothing real is ever
// launched. The client's PATH holds only fake programs, and the default handler for web, mail
// and telephone addresses is a fake registered through the profile's own mimeapps.list and
// .desktop file. Every fake records the arguments it was started with as one file in a folder
// that the test watches.

import { mkdirSync, writeFileSync, readFileSync, readdirSync, watch, chmodSync } from 'node:fs';
import { join } from 'node:path';

import { runTool } from './harness.mjs';

// A fake program: records its name and arguments (NUL-separated, so any argument survives) and
// its parent's process id, then ends.
function fakeProgram(launches) {
    return `#!/bin/sh
record="${launches}/$$"
{
    printf '%s\\0' "\${0##*/}"
    printf '%s\\0' "$PPID"
    for argument in "$@"; do printf '%s\\0' "$argument"; done
} > "$record.tmp"
/bin/mv "$record.tmp" "$record.launch"
`;
}

const SCHEMES = ['http', 'https', 'mailto', 'tel'];

// A profile whose default handler for the four schemes is the fake "fake-handler", and a
// folder of fake programs that is the client's whole PATH.
export function fakeDesktop(suite) {
    const profile = suite.profile();
    const root = join(profile.root, 'fakes');
    const bin = join(root, 'bin');
    const launches = join(root, 'launches');
    for (const dir of [bin, launches, join(profile.dataHome, 'applications')]) {
        mkdirSync(dir, { recursive: true });
    }
    for (const name of ['firefox', 'google-chrome', 'fake-handler']) {
        const file = join(bin, name);
        writeFileSync(file, fakeProgram(launches));
        chmodSync(file, 0o755);
    }
    writeFileSync(join(profile.dataHome, 'applications', 'veltrum-fake-handler.desktop'), `[Desktop Entry]
Type=Application
Name=Fake handler
Exec=${join(bin, 'fake-handler')} %u
NoDisplay=true
MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s};`).join('')}
`);
    writeFileSync(join(profile.configHome, 'mimeapps.list'), `[Default Applications]
${SCHEMES.map((s) => `x-scheme-handler/${s}=veltrum-fake-handler.desktop`).join('\n')}
`);
    return { profile, launches, env: { PATH: bin } };
}

// The launches recorded so far: { program, parent, args }.
export function readLaunches(folder) {
    return readdirSync(folder).filter((name) => name.endsWith('.launch')).map((name) => {
        const [program, parent, ...args] = readFileSync(join(folder, name), 'latin1').split('\0').slice(0, -1);
        return { program, parent: Number(parent), args: args.map((a) => Buffer.from(a, 'latin1').toString('utf8')) };
    });
}

// Resolves with the launches once there are at least `count` of them. The guard only fails a
// broken client's test instead of hanging it.
export function launchesReached(folder, count, { guardMs = 30_000 } = {}) {
    return new Promise((resolve, reject) => {
        const watcher = watch(folder, () => check());
        const guard = setTimeout(() => {
            watcher.close();
            reject(new Error(`${readLaunches(folder).length} launches, not ${count}, within ${guardMs} ms`));
        }, guardMs);
        const check = () => {
            const launches = readLaunches(folder);
            if (launches.length >= count) {
                clearTimeout(guard);
                watcher.close();
                resolve(launches);
            }
        };
        check();
    });
}

// Clicks at the page coordinates (CSS pixels of the client area) through the X server.
export async function clickAt(display, window, { x, y }) {
    const { code, stderr } = await runTool('xdotool',
        ['mousemove', '--window', String(window.id), String(Math.round(x)), String(Math.round(y)), 'click', '1'],
        { env: display.env });
    if (code !== 0) throw new Error(`xdotool failed: ${stderr}`);
}
