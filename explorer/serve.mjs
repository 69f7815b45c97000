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
                var page = document.documentElement;
                report({ type: 'loaded', title: document.title, href: location.href, sections: event.detail,
                    viewport: { width: innerWidth, height: innerHeight },
                    overflow: { width: page.scrollWidth - innerWidth, height: page.scrollHeight - innerHeight } });
            });
        });
    });
})();
</script>`;

// For tests: once the explorer is ready, show every section in turn, as a user clicking down the
// list would, and report what each one shows: { type: 'toured', sections: [{ key, visible,
// answers, refusals, pending }] }.
const TOUR = `<script>
addEventListener('explorer-ready', function () {
    var buttons = Array.prototype.slice.call(document.querySelectorAll('nav button'));
    var seen = [];
    function step(index) {
        if (index === buttons.length) {
            fetch('/__report', { method: 'POST', headers: { 'content-type': 'application/json' },
                body: JSON.stringify({ type: 'toured', sections: seen }) });
            return;
        }
        var key = buttons[index].getAttribute('data-target');
        addEventListener('explorer-section-shown', function shown(event) {
            if (event.detail.key !== key) return;
            removeEventListener('explorer-section-shown', shown);
            var section = document.querySelector('section[data-section="' + key + '"]');
            seen.push({ key: key, visible: !section.hidden,
                answers: section.querySelectorAll('.outcome.answer').length,
                refusals: section.querySelectorAll('.outcome.refusal').length,
                pending: section.querySelectorAll('.outcome.pending').length });
            step(index + 1);
        });
        buttons[index].click();
    }
    step(0);
});
</script>`;

function file(name) {
    return readFileSync(new URL(name, FOLDER), 'utf8');
}

// `tour`: add the tour above (tests only).
export function explorerRoutes({ tour = false } = {}) {
    const hooks = tour ? `${REPORT_HOOKS}\n${TOUR}` : REPORT_HOOKS;
    const page = file('index.html').replace('</head>', `${hooks}\n</head>`);
    return {
        '/app': page,
        '/explorer/explorer.css': { type: 'text/css; charset=utf-8', body: file('explorer.css') },
        '/explorer/explorer.js': { type: 'text/javascript; charset=utf-8', body: file('explorer.js') },
    };
}
