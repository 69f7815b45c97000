// The plumbing the end-to-end tests stand on, checked without the client: the local service
// (requests, reports, routes, the second origin), its certificate as the system's TLS stacks
// see it (OpenSSL through curl, GnuTLS through gnutls-cli and certtool), the loopback-only
// limit of the development CA, and the display with its window manager.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startService, devCaDir, scenarioPage } from '../service/service.mjs';
import { Display, runTool } from './x11.mjs';

// curl and gnutls-cli verify against the system trust store; neither is told about the CA.
function curl(args) {
    return runTool('curl', ['-sS', '--max-time', '20', ...args]);
}

describe('local service', () => {
    let service;
    before(async () => { service = await startService({ port: 0 }); });
    after(() => service?.close());

    test('serves the demo app page over verified TLS and records the request', async () => {
        service.reset();
        const { code, stdout, stderr } = await curl(['-H', 'x-probe: 1', `${service.appUrl}`]);
        assert.equal(code, 0, stderr);
        assert.match(stdout, /<title>Veltrum demo<\/title>/);
        const request = await service.nextRequest({ path: '/app' });
        assert.equal(request.method, 'GET');
        assert.equal(request.url, '/app?desktopVersion=4');
        assert.equal(request.query, '?desktopVersion=4');
        assert.equal(request.headers['x-probe'], '1');
        assert.equal(request.listener, 'main');
    });

    test('answers on both loopback addresses of localhost', async () => {
        for (const family of ['-4', '-6']) {
            const { code, stdout, stderr } = await curl([family, '-o', '/dev/null', '-w',
                '%{http_code}', service.appUrl]);
            if (family === '-6' && code === 7) continue; // no IPv6 loopback on this machine
            assert.equal(code, 0, `${family}: ${stderr}`);
            assert.equal(stdout, '200');
        }
    });

    test('GnuTLS trusts the service certificate for localhost and 127.0.0.1', async () => {
        for (const [host, port] of [['localhost', service.port], ['127.0.0.1', service.crossPort]]) {
            const { code, stdout, stderr } = await runTool('gnutls-cli',
                ['--port', String(port), host], { input: '' });
            assert.equal(code, 0, `${host}: ${stdout}\n${stderr}`);
            assert.match(stdout, /The certificate is trusted/);
        }
    });

    test('a waiter set before the report and one set after both get their report', async () => {
        service.reset();
        const early = service.nextReport({ type: 'early' });
        const post = (data) => curl(['-X', 'POST', '-H', 'content-type: application/json',
            '--data', JSON.stringify(data), `${service.origin}/__report`]);
        await post({ type: 'late', n: 1 });
        await post({ type: 'early', n: 2 });
        await post({ type: 'late', n: 3 });
        assert.equal((await early).data.n, 2);
        // Two waits for the same match take two different reports, oldest first.
        assert.equal((await service.nextReport({ type: 'late' })).data.n, 1);
        assert.equal((await service.nextReport((data) => data.type === 'late')).data.n, 3);
        assert.deepEqual(service.requests.map((r) => r.method), ['POST', 'POST', 'POST']);
        assert.deepEqual(service.requests.map((r) => r.seq).sort((a, b) => a - b),
            service.requests.map((r) => r.seq));
    });

    test('a waiter fails with what did arrive when nothing matches in time', async () => {
        service.reset();
        await curl(['-o', '/dev/null', `${service.origin}/nothing-here`]);
        await assert.rejects(service.nextReport({ type: 'never' }, { guardMs: 50 }),
            /no report matching \{"type":"never"\}.*received: nothing/);
        await assert.rejects(service.nextRequest({ path: '/elsewhere' }, { guardMs: 50 }),
            /received: #\d+ main GET \/nothing-here/);
    });

    test('rejects a report that is not JSON', async () => {
        const { stdout } = await curl(['-o', '/dev/null', '-w', '%{http_code}', '-X', 'POST',
            '--data', '{not json', `${service.origin}/__report`]);
        assert.equal(stdout, '400');
    });

    test('serves installed routes per listener, and 404 elsewhere', async () => {
        service.reset();
        service.route('/app', scenarioPage({ title: 'Scenario A' }));
        service.route('/data.json', { type: 'application/json', body: '{"a":1}',
            headers: { 'x-extra': 'yes' } });
        service.crossRoute('/frame', { status: 201, body: 'cross' });
        const cases = [
            [`${service.appUrl}`, '200', /<title>Scenario A<\/title>/],
            [`${service.origin}/data.json`, '200', /^\{"a":1\}$/],
            [`${service.crossOrigin}/frame`, '201', /^cross$/],
            [`${service.origin}/frame`, '404', /nothing at \/frame/],
            [`${service.crossOrigin}/app`, '404', /nothing at \/app/],
        ];
        for (const [url, status, body] of cases) {
            const { stdout } = await curl(['-w', '\n%{http_code}', url]);
            const lines = stdout.split('\n');
            assert.equal(lines.pop(), status, url);
            assert.match(lines.join('\n'), body, url);
        }
        const cross = await service.nextRequest({ listener: 'cross', path: '/frame' });
        assert.equal(cross.method, 'GET');
    });

    test('a report from another origin passes the CORS preflight', async () => {
        const { stdout } = await curl(['-i', '-X', 'OPTIONS', '-H', `origin: ${service.origin}`,
            '-H', 'access-control-request-method: POST', `${service.crossOrigin}/__report`]);
        assert.match(stdout, /^HTTP\/1\.1 204/);
        assert.match(stdout, new RegExp(`access-control-allow-origin: ${service.origin}`, 'i'));
        assert.match(stdout, /access-control-allow-headers: content-type/i);
    });
});

describe('development CA', () => {
    let work;
    before(() => { work = mkdtempSync(join(tmpdir(), 'veltrum-ca-')); });
    after(() => rmSync(work, { recursive: true, force: true }));

    // Issues a leaf certificate with the given subject alternative names from the development CA.
    async function issue(name, san) {
        const dir = devCaDir();
        const ext = join(work, `${name}.cnf`);
        writeFileSync(ext, `[leaf]\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n` +
            `subjectAltName=${san}\n`);
        const key = join(work, `${name}.key`);
        const csr = join(work, `${name}.csr`);
        const crt = join(work, `${name}.crt`);
        const subject = `/CN=${san.split(',')[0].replace(/^(DNS|IP):/, '')}`;
        for (const args of [
            ['req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj',
                subject, '-keyout', key, '-out', csr],
            ['x509', '-req', '-in', csr, '-CA', join(dir, 'ca.crt'), '-CAkey', join(dir, 'ca.key'),
                '-days', '2', '-extfile', ext, '-extensions', 'leaf', '-out', crt],
        ]) {
            const { code, stderr } = await runTool('openssl', args);
            assert.equal(code, 0, stderr);
        }
        return crt;
    }

    const bundle = '/etc/ssl/certs/ca-certificates.crt';
    const cases = [
        { san: 'DNS:localhost,IP:127.0.0.1,IP:::1', trusted: true },
        { san: 'DNS:localhost,IP:127.0.0.2', trusted: true },
        { san: 'DNS:example.com', trusted: false },
        { san: 'DNS:localhost,DNS:veltrum.kestrelwerk.no', trusted: false },
        { san: 'DNS:localhost,IP:10.0.0.1', trusted: false },
        { san: 'DNS:localhost,IP:2001:db8::1', trusted: false },
    ];

    test('the installed CA vouches only for loopback names, for OpenSSL and GnuTLS', async () => {
        for (const [index, { san, trusted }] of cases.entries()) {
            const crt = await issue(`leaf${index}`, san);
            const openssl = await runTool('openssl', ['verify', '-CAfile', bundle, crt]);
            assert.equal(openssl.code === 0, trusted, `OpenSSL, ${san}: ${openssl.stdout}${openssl.stderr}`);
            const gnutls = await runTool('certtool', ['--verify', '--load-ca-certificate', bundle,
                '--infile', crt]);
            assert.equal(/Chain verification output: Verified/.test(gnutls.stdout), trusted,
                `GnuTLS, ${san}: ${gnutls.stdout}`);
        }
    });

    test('keeps its private key in a folder only its user can read', async () => {
        const { stdout } = await runTool('stat', ['-c', '%a %n', devCaDir(),
            join(devCaDir(), 'ca.key'), join(devCaDir(), 'service.key')]);
        const modes = stdout.trim().split('\n').map((line) => line.split(' ')[0]);
        assert.deepEqual(modes, ['700', '600', '600']);
    });
});

describe('display', () => {
    let display;
    before(async () => { display = await Display.start(); });
    after(() => display?.stop());

    test('finds a window by its process, reads it and closes it through the window manager',
        async () => {
            const { spawn } = await import('node:child_process');
            const child = spawn('xmessage', ['-geometry', '320x200', '-title', 'Probe window', 'hello'],
                { env: display.env, stdio: 'ignore' });
            const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
            // xmessage announces no process id; it is found by its title.
            const window = await display.findWindow({ title: 'Probe window' }, {
                abandon: exited.then((code) => new Error(`xmessage ended with ${code}`)) });
            assert.equal(await window.title(), 'Probe window');
            assert.deepEqual(await window.clientSize(), { width: 320, height: 200 });
            assert.equal(await window.exists(), true);
            const gone = window.gone();
            await window.close();
            await gone;
            await exited;
        });
});
