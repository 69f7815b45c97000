// Runs the local service on its own, for trying the client by hand:
//   node tests/service/main.mjs [--port 47831] [--cross-port 0]
// Prints one line when it listens, then one line per request and per report, until stopped.
import { parseArgs } from 'node:util';

import { startService } from './service.mjs';

const { values } = parseArgs({
    options: {
        port: { type: 'string', default: '0' },
        'cross-port': { type: 'string', default: '0' },
    },
});

const service = await startService({ port: Number(values.port), crossPort: Number(values['cross-port']) });
console.log(`listening ${service.appUrl} (cross origin ${service.crossOrigin})`);
service.on('request', (record) => console.log(`request ${record.summary}`));
service.on('report', (record) => console.log(`report ${JSON.stringify(record.data)}`));
for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => service.close().then(() => process.exit(0)));
}
