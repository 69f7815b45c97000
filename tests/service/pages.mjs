// Pages the local service serves: the demo page and a small template for test scenarios.
//
// Every page defines report(data), which POSTs data as JSON to /__report of the page's own
// origin and returns the fetch promise; the service turns it into a report that tests await.
// painted() resolves once the page has been drawn after its load event.

const REPORT_FUNCTION = `
// With { keepalive: true } the report still goes out when the page goes away right after.
function report(data, { keepalive = false } = {}) {
    return fetch('/__report', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify(data),
        keepalive,
    });
}
// Resolves once the page has been painted at least once after its load event.
function painted() {
    return new Promise((resolve) => {
        const afterLoad = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
        if (document.readyState === 'complete') afterLoad();
        else addEventListener('load', afterLoad, { once: true });
    });
}`;

function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// A page for a test scenario: `script` runs as a classic script at the end of the body, after
// report() and painted() are defined. A script that reports an error it catches makes failures
// show up as reports instead of timeouts, e.g.
//   scenarioPage({ script: `report({ type: 'ready', value: 1 + 1 });` })
export function scenarioPage({ title = 'Veltrum scenario', head = '', body = '', script = '' } = {}) {
    return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<script>${REPORT_FUNCTION}
addEventListener('error', (event) => {
    report({ type: 'page-error', message: String(event.message) });
});
addEventListener('unhandledrejection', (event) => {
    report({ type: 'page-error', message: String(event.reason && event.reason.stack || event.reason) });
});
</script>
${head}
</head>
<body>
${body}
<script>
${script}
</script>
</body>
</html>
`;
}

// The page the demo shows in place of the online service's app: a heading, a line about where
// it runs, and a "loaded" report once it has been painted.
export function demoPage() {
    return scenarioPage({
        title: 'Veltrum demo',
        head: `<style>
  :root { color-scheme: light dark; font-family: "DejaVu Sans", sans-serif; }
  body { margin: 0; min-height: 100vh; display: grid; place-items: center;
         background: linear-gradient(160deg, #1d3557, #457b9d); color: #f1faee; }
  main { text-align: center; padding: 2rem 3rem; border-radius: 1rem;
         background: rgba(0, 0, 0, 0.25); box-shadow: 0 1rem 2rem rgba(0, 0, 0, 0.3); }
  h1 { font-size: 2.4rem; margin: 0 0 0.5rem; letter-spacing: 0.05em; }
  p { margin: 0.3rem 0; opacity: 0.9; }
  code { font-size: 0.95em; }
</style>`,
        body: `<main>
  <h1>ZVK Veltrum</h1>
  <p>Local demo service</p>
  <p><code id="address"></code></p>
  <p id="bridge"></p>
</main>`,
        script: `
document.getElementById('address').textContent = location.href;
document.getElementById('bridge').textContent =
    typeof window.__BRIDGE__ === 'object' ? 'Desktop bridge available' : 'Running without the desktop bridge';
painted().then(() => report({ type: 'loaded', title: document.title, href: location.href }));
`,
    });
}
