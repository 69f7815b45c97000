// Runs the client against the local demo service, which stands in for the online service.
//   node scripts/demo.mjs --binary build/demo/veltrum --port 47831 [--screenshot out.png]
// The client must have been built for localhost:<port>.
//
// With a display ($DISPLAY set) the client runs there until the user closes its window.
// The service shows the bridge explorer (explorer/) at /app.
// Without one it runs on a private Xvfb with openbox: once the explorer reports that it has
// been loaded and painted, a screenshot of the client's window is saved and its path printed, and the
// window is closed through the window manager.
import { parseArgs } from 'node:util';
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';

import { startService } from '../tests/service/service.mjs';
import { Client, Display, runTool } from '../tests/e2e/harness.mjs';
import { explorerRoutes } from '../explorer/serve.mjs';

const { values } = parseArgs({
    options: {
        binary: { type: 'string' },
        port: { type: 'string' },
        screenshot: { type: 'string', default: 'build/demo/screenshot.png' },
    },
});
if (!values.binary || !values.port) {
    console.error('usage: node scripts/demo.mjs --binary <client> --port <port> [--screenshot <png>]');
    process.exit(2);
}

const service = await startService({ port: Number(values.port), guardMs: 120_000 });
// The page at /app is the bridge explorer; service.reset() would bring back the plain demo page.
for (const [path, content] of Object.entries(explorerRoutes())) service.route(path, content);
console.log(`demo service: ${service.appUrl} (the bridge explorer)`);

if (process.env.DISPLAY) {
    service.on('report', (record) => console.log(`page reported ${JSON.stringify(record.data)}`));
    const client = spawn(values.binary, [], { stdio: 'inherit' });
    const code = await new Promise((done) => client.once('exit', (exitCode, signal) =>
        done(exitCode ?? (signal ? 128 : 1))));
    await service.close();
    console.log(`client ended with exit code ${code}`);
    process.exit(code);
}

const display = await Display.start();
let status = 0;
const client = new Client({ binary: values.binary, env: display.env, display });
try {
    await client.until(service.nextReport({ type: 'loaded' }));
    const window = await client.until(client.window());
    const path = resolve(values.screenshot);
    // The client's own window (800 x 600), without the window manager's frame.
    const shot = await runTool('import', ['-window', window.hex, path], { env: display.env });
    if (shot.code !== 0) throw new Error(`screenshot failed: ${shot.stderr.trim()}`);
    console.log(`page loaded; screenshot: ${path}`);
    await window.close();
    const { code, stderr } = await client.exited;
    console.log(`client ended with exit code ${code}`);
    if (code !== 0) {
        process.stderr.write(stderr);
        status = 1;
    }
} catch (error) {
    console.error(`demo failed: ${error.message}`);
    status = 1;
} finally {
    await client.kill();
    await service.close();
    display.stop();
}
process.exit(status);
