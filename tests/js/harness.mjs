// Runs the injected page scripts of resources/js in a fresh Node vm context that stands in for
// a document. The scripts are filled and assembled the way the native side does it:
//
//   __VELTRUM_VALUE_<name>__  is replaced by JSON.stringify(values[name])
//   __VELTRUM_RAW_<name>__    is replaced by raw[name] (script text, unchanged)
//
// A placeholder without a value is an error, as it is for the native template function.
//
// The list, in order (script 0 is the fake message channel that the web view layer provides):
//   1 first.js; 2 invoke.js (raw process_message = process_message.js); 3 metadata.js;
//   4 "(function () {\n" + [init_freeze.js] + init_pattern.js + init_router.js + init_core.js
//     + init_events.js + <globalApi sections> + "\n})();";
//   5 each group script as "(function () { " + text + " })();" (default path.js, drag_region.js);
//   6 the page API scripts, unwrapped (default none).
//
// Typical use:
//   const page = createPage({ fetch: (request) => jsonAnswer({ ok: true }) });
//   const value = await page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version")`);
//   page.fetches[0].headers["bridge-invoke-key"];
//
// Values created inside the page belong to another realm: compare them with plain(value).
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

export const JS_DIR = path.resolve(
    path.dirname(fileURLToPath(import.meta.url)),
    "../../resources/js"
);

export const EVENT_FUNCTION_NAME = "__internal_unstable_listeners_function_id__";
export const LISTENER_REGISTRY_NAME = "__internal_unstable_listeners_object_id__";

// The values that the native side fills in on Linux for the main web view.
export const DEFAULT_VALUES = Object.freeze({
    invoke_key: "rG+8wq5x.[Zr]7a&Hk2P",
    os_name: "linux",
    fetch_command: "plugin:__BRIDGE_CHANNEL__|fetch",
    window_label: "main",
    web_view_label: "main",
    pattern: { pattern: "brownfield" },
    scheme_name: "https",
    scheme_form: "own-scheme",
    event_function_name: EVENT_FUNCTION_NAME,
    listener_registry_name: LISTENER_REGISTRY_NAME,
    path_separator: "/",
    path_delimiter: ":",
});

export function readScript(name) {
    return readFileSync(path.join(JS_DIR, name), "utf8");
}

export function fillTemplate(text, values = {}, raw = {}) {
    return text.replace(/__VELTRUM_(VALUE|RAW)_([A-Za-z0-9_]+?)__/g, (_match, kind, name) => {
        const table = kind === "VALUE" ? values : raw;
        if (!Object.prototype.hasOwnProperty.call(table, name)) {
            throw new Error(`no ${kind.toLowerCase()} for placeholder ${name}`);
        }
        return kind === "VALUE" ? JSON.stringify(table[name]) : table[name];
    });
}

// A script is a file name under resources/js or { name, text } for a text made by the test.
function sourceOf(script) {
    return typeof script === "string" ? { name: script, text: readScript(script) } : script;
}

// The filled list of scripts 1 to 6 as [{ name, source }]. values override DEFAULT_VALUES;
// globalApi are the global API sections of script 4, groupScripts and pageApis scripts 5 and 6.
export function assembleScripts({
    values = {},
    freezePrototype = false,
    globalApi = [],
    sections = null,
    groupScripts = ["path.js", "drag_region.js"],
    pageApis = [],
} = {}) {
    const all = { ...DEFAULT_VALUES, ...values };
    const fill = (script) => {
        const { name, text } = sourceOf(script);
        return { name, source: fillTemplate(text, all) };
    };
    const invokeScript = {
        name: "invoke.js",
        source: fillTemplate(readScript("invoke.js"), all, {
            process_message: readScript("process_message.js"),
        }),
    };
    const initSections = (
        sections ?? [
            ...(freezePrototype ? ["init_freeze.js"] : []),
            "init_pattern.js",
            "init_router.js",
            "init_core.js",
            "init_events.js",
            ...globalApi,
        ]
    ).map(fill);
    const init = {
        name: "init.js",
        source: "(function () {\n" + initSections.map((s) => s.source).join("") + "\n})();",
    };
    const groups = groupScripts.map(fill).map(({ name, source }) => ({
        name,
        source: "(function () { " + source + " })();",
    }));
    return [
        fill("first.js"),
        invokeScript,
        fill("metadata.js"),
        init,
        ...groups,
        ...pageApis.map(fill),
    ];
}

// A Response as the scheme handler gives it.
export function answer(
    body,
    { contentType = "application/json", response = "ok", status = 200 } = {}
) {
    const headers = { "Content-Type": contentType };
    if (response !== null) {
        headers["Bridge-Response"] = response;
    }
    return new Response(body, { status, headers });
}

export function jsonAnswer(value, { response = "ok" } = {}) {
    return answer(JSON.stringify(value), { response });
}

// Deep copy into this realm, for assertions on values that the page made.
export function plain(value) {
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// A queue of observations that tests can wait on without timers.
class Observed {
    constructor() {
        this.items = [];
        this.waiters = [];
    }
    push(item) {
        this.items.push(item);
        const ready = this.waiters.filter((w) => w.predicate(item));
        this.waiters = this.waiters.filter((w) => !ready.includes(w));
        ready.forEach((w) => w.resolve(item));
    }
    // Resolves with the first item (already seen or later) for which predicate holds.
    next(predicate = () => true, from = 0) {
        const seen = this.items.slice(from).find(predicate);
        if (seen !== undefined) {
            return Promise.resolve(seen);
        }
        return new Promise((resolve) => this.waiters.push({ predicate, resolve }));
    }
}

// A minimal element for the drag-region script: attributes and a parent.
export function element(attributes = {}, parent = null) {
    return {
        parent,
        hasAttribute: (name) => Object.prototype.hasOwnProperty.call(attributes, name),
        getAttribute: (name) => attributes[name] ?? null,
    };
}

const REQUEST_INIT_MEMBERS = ["body", "cache", "credentials", "duplex", "headers", "integrity",
    "keepalive", "method", "mode", "priority", "redirect", "referrer", "referrerPolicy", "signal",
    "window"];

// The page's own Headers class, with its own methods, so that page script that replaces them
// changes nothing outside its page (the fake fetch reads the request with Node's Headers).
function pageHeaders() {
    class PageHeaders extends Headers {}
    for (const name of ["append", "delete", "get", "has", "set", "forEach", "entries", "keys",
        "values", Symbol.iterator]) {
        const method = Headers.prototype[name];
        Object.defineProperty(PageHeaders.prototype, name, {
            value: function (...args) {
                return method.apply(this, args);
            },
            writable: true,
            configurable: true,
        });
    }
    return PageHeaders;
}

// Options:
//   values, freezePrototype, globalApi, groupScripts, pageApis: see assembleScripts;
//   sections: the sections of script 4 in place of the usual ones (file names or { name, text });
//   scripts: a ready list instead of assembleScripts(options);
//   fetch(request): answers the page's fetch; returns a Response (or a promise of one) or
//     throws / rejects. request = { url, method, headers (lower-case names), body }.
//     Without it every fetch stays pending.
//   ids: callback ids that getRandomValues hands out first (then 1000, 1001, ...);
//   before(page): runs after script 0 and before script 1.
export function createPage(options = {}) {
    const fetches = new Observed();
    const messages = new Observed();
    const consoleCalls = new Observed();
    const documentListeners = [];
    const ids = [...(options.ids ?? [])];
    let nextId = 1000;

    const record = (level) => (...args) => consoleCalls.push({ level, args });
    const sandbox = {
        console: {
            log: record("log"),
            info: record("info"),
            debug: record("debug"),
            warn: record("warn"),
            error: record("error"),
        },
        crypto: {
            getRandomValues(array) {
                for (let i = 0; i < array.length; i += 1) {
                    array[i] = ids.length > 0 ? ids.shift() : nextId++;
                }
                return array;
            },
        },
        fetch(url, init = {}) {
            // The engine reads every member of the options, through the prototype chain, in
            // this order.
            const read = {};
            for (const name of REQUEST_INIT_MEMBERS) {
                read[name] = init[name];
            }
            const headers = {};
            new Headers(read.headers).forEach((value, name) => {
                headers[name] = value;
            });
            const request = { url, method: read.method ?? "GET", headers, body: read.body };
            fetches.push(request);
            if (!options.fetch) {
                return new Promise(() => {});
            }
            try {
                return Promise.resolve(options.fetch(request));
            } catch (error) {
                return Promise.reject(error);
            }
        },
        Headers: pageHeaders(),
        Response,
        setTimeout,
        clearTimeout,
        document: {
            addEventListener(type, listener) {
                documentListeners.push({ type, listener });
            },
        },
    };
    const context = vm.createContext(sandbox);
    const run = (source, filename = "test.js") => vm.runInContext(source, context, { filename });

    const page = {
        window: null,
        run,
        fetches: fetches.items,
        messages: messages.items,
        console: consoleCalls.items,
        nextFetch: (predicate, from) => fetches.next(predicate, from),
        nextMessage: (predicate, from) => messages.next(predicate, from),
        nextConsole: (predicate, from) => consoleCalls.next(predicate, from),
        // Calls the callback property _<id> as the native side's callback script does.
        callback(id, value) {
            return page.window["_" + id](value);
        },
        // Dispatches a mousedown at the document; answers what the listeners did to it.
        mousedown(target, { button = 0, detail = 1 } = {}) {
            const event = {
                type: "mousedown",
                target,
                button,
                detail,
                defaultPrevented: false,
                propagationStopped: false,
                preventDefault() {
                    this.defaultPrevented = true;
                },
                stopImmediatePropagation() {
                    this.propagationStopped = true;
                },
            };
            for (const { type, listener } of documentListeners) {
                if (type === "mousedown" && !event.propagationStopped) {
                    listener(event);
                }
            }
            return event;
        },
    };

    // Script 0, the web view layer's message channel.
    run(`globalThis.window = globalThis;`);
    page.window = run("window");
    run(`(post) => Object.defineProperty(window, "ipc", {
        value: Object.freeze({ postMessage(text) { post(text); } }),
    })`)((text) => messages.push(text));
    options.before?.(page);
    for (const { name, source } of options.scripts ?? assembleScripts(options)) {
        run(source, name);
    }
    return page;
}

// Resolves with the reason of the next unhandled rejection, which the test runner would
// otherwise count as a failure. For tests of page code whose errors are meant to surface as
// unhandled rejections in the page's console.
export function nextUnhandledRejection() {
    const runnerListeners = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    return new Promise((resolve) => {
        process.once("unhandledRejection", (reason) => {
            runnerListeners.forEach((listener) => process.on("unhandledRejection", listener));
            resolve(reason);
        });
    });
}
