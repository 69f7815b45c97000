// The running client's invoke key, read from outside the page: tests that check where the key
// must not appear (in the page, on the error stream) need to know it, and no page can tell it,
// by design. The key is read from the client's own memory, where the invoke script that
// carries it is kept as text ("const invokeKey = "<20 characters>";"). /proc/<pid>/mem of a
// child of this process is readable by its parent.

import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

const MARK = Buffer.from('const invokeKey = "');
const KEY_LENGTH = 20;
const CHUNK = 16 * 1024 * 1024;

// Every writable mapping of the process as { start, end, heap }, the program's heap first
// (where the bridge keeps its copy of the script), then the others from the smallest up.
function writableRegions(pid) {
    const regions = [];
    for (const line of readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
        const match = /^([0-9a-f]+)-([0-9a-f]+) rw/.exec(line);
        if (match) {
            regions.push({ start: BigInt(`0x${match[1]}`), end: BigInt(`0x${match[2]}`),
                heap: line.endsWith('[heap]') });
        }
    }
    const size = (region) => region.end - region.start;
    return regions.sort((a, b) => (a.heap !== b.heap ? (a.heap ? -1 : 1)
        : size(a) < size(b) ? -1 : size(a) > size(b) ? 1 : 0));
}

// The first key found; throws when the memory holds none.
export function readInvokeKey(pid) {
    const fd = openSync(`/proc/${pid}/mem`, 'r');
    const buffer = Buffer.alloc(CHUNK + MARK.length + KEY_LENGTH + 1);
    try {
        for (const { start, end } of writableRegions(pid)) {
            // Chunks overlap by the length of a whole match, so none is cut in two.
            for (let at = start; at < end; at += BigInt(CHUNK)) {
                const left = end - at;
                const want = left < BigInt(buffer.length) ? Number(left) : buffer.length;
                let read = 0;
                try {
                    read = readSync(fd, buffer, 0, want, at);
                } catch {
                    break; // a guard page or a mapping that went away
                }
                const view = buffer.subarray(0, read);
                for (let found = view.indexOf(MARK); found >= 0; found = view.indexOf(MARK, found + 1)) {
                    const from = found + MARK.length;
                    if (from + KEY_LENGTH < read && view[from + KEY_LENGTH] === 0x22) {
                        return view.toString('latin1', from, from + KEY_LENGTH);
                    }
                }
            }
        }
    } finally {
        closeSync(fd);
    }
    throw new Error("no invoke key in the client's memory");
}
