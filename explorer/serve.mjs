// The bridge explorer as routes of the local service (tests/service), which serves it at /app
// in place of the service's application: `service.route(path, content)` for each entry.
//
// The explorer itself is plain HTML, CSS and JavaScript and knows nothing of the service. The
// served page gets one extra script in its head that reports to the service, as the demo and
// test pages do: { type: 'loaded', sections } once the explorer says it is ready, and
// { type: 'page-error', message } for every script error or unhandled rejection.
import { readFileSync } from 'node:fs';

const FOLDER = new URL('./', import.meta.url);

const REPORT_HOOKS = `<script>
(function () {
    function report(data) {
        return fetch('/__report', { method: 'POST', headers: { 'content-type': 'application/json' },
            body: JSON.stringify(data) });
    }
    addEventListener('error', function (event) {
        report({ type: 'page-error', message: String(event.message) });
    });
    addEventListener('unhandledrejection', function (event) {
        report({ type: 'page-error', message: String(event.reason && event.reason.stack || event.reason) });
    });
    addEventListener('explorer-ready', function (event) {
        // Reported once the explorer has been painted, so that a screenshot taken then shows it.
        requestAnimationFrame(function () {
            requestAnimationFrame(function () {
                report({ type: 'loaded', title: document.title, href: location.href, sections: event.detail });
            });
        });
    });
})();
</script>`;

function file(name) {
    return readFileSync(new URL(name, FOLDER), 'utf8');
}

export function explorerRoutes() {
    const page = file('index.html').replace('</head>', `${REPORT_HOOKS}\n</head>`);
    return {
        '/app': page,
        '/explorer/explorer.css': { type: 'text/css; charset=utf-8', body: file('explorer.css') },
        '/explorer/explorer.js': { type: 'text/javascript; charset=utf-8', body: file('explorer.js') },
    };
}
