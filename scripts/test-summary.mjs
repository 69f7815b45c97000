// Prints the one-line summary of a ctest run from its LastTest.log: ctest's own tests count one
// each (the unit tests, one per GoogleTest case, the style checks layers, format and tidy, the
// sanitizer build and its unit-test run, and one short run per fuzz target),
// while the Node runs (js, types, e2e, conformance, package) count the tests inside them, read from the runner's
// closing "pass" and "fail" totals. A log given as GROUP=PATH counts every test in it one each,
// in that group (the Windows build's: windows=build/windows/Testing/Temporary/LastTest.log).
//   node scripts/test-summary.mjs build/test/Testing/Temporary/LastTest.log [GROUP=PATH ...]
// Exits 1 when any test failed, a log is missing or the logs hold no test at all.
import { existsSync, readFileSync } from 'node:fs';

const groups = new Map();
const add = (group, passed, failed) => {
    const counts = groups.get(group) ?? { passed: 0, failed: 0 };
    counts.passed += passed;
    counts.failed += failed;
    groups.set(group, counts);
};

// Counts the tests of one log; with `whole`, every test of it one each in that group.
function read(log, whole) {
    // Each test's block runs from "N/M Testing: name" to its "Test Passed." / "Test Failed." line.
    const blocks = log.split(/^\d+\/\d+ Testing: /m).slice(1);
    for (const block of blocks) {
        const name = block.slice(0, block.indexOf('\n')).trim();
        const passed = /^Test Passed\.$/m.test(block);
        const skipped = /^Test Skipped\.$|SKIPPED:/m.test(block) && !/^Test Failed\.$/m.test(block);
        const inner = ['pass', 'fail'].map((word) => {
            const matches = [...block.matchAll(new RegExp(`^(?:#|ℹ) ${word} (\\d+)$`, 'gm'))];
            return matches.length ? Number(matches[matches.length - 1][1]) : null;
        });
        if (whole) {
            add(whole, passed ? 1 : 0, passed ? 0 : 1);
            continue;
        }
        const group = ['js', 'types', 'e2e', 'conformance', 'package'].includes(name)
            ? name
            : ['layers', 'format', 'tidy'].includes(name)
              ? 'style'
              : ['sanitize_build', 'asan_unit'].includes(name)
                ? 'sanitize'
                : name.startsWith('fuzz_')
                  ? 'fuzz'
                  : name.startsWith('window_conformance_')
                    ? 'conformance'
                    : 'unit';
        if (skipped) {
            groups.set(`${group} skipped`, groups.get(`${group} skipped`) ?? { passed: 0, failed: 0 });
        } else if (inner[0] !== null && group !== 'unit') {
            // A Node run that crashed after its totals still fails as a whole.
            add(group, inner[0], inner[1] + (passed || inner[1] > 0 ? 0 : 1));
        } else {
            add(group, passed ? 1 : 0, passed ? 0 : 1);
        }
    }
}

for (const argument of process.argv.slice(2)) {
    const [, whole, path] = /^(?:([a-z]+)=)?(.*)$/.exec(argument);
    if (!existsSync(path)) {
        console.error(`test-summary: no test log at ${path}`);
        add(whole ?? 'unit', 0, 1);
        continue;
    }
    read(readFileSync(path, 'utf8'), whole);
}

let passed = 0;
let failed = 0;
const parts = [];
const order = ['unit', 'style', 'js', 'types', 'e2e', 'conformance', 'package', 'sanitize', 'fuzz', 'windows'];
const rank = (group) => order.indexOf(group.split(' ')[0]);
for (const [group, counts] of [...groups].sort(([a], [b]) => rank(a) - rank(b))) {
    passed += counts.passed;
    failed += counts.failed;
    if (group.endsWith(' skipped')) parts.push(group);
    else parts.push(`${group} ${counts.passed + counts.failed}`);
}
console.log(`tests: ${passed} passed, ${failed} failed (${parts.join(', ')})`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
