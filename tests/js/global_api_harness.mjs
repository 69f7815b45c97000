// A page for the global API scripts alone: a fake window with a prepared internal object whose
// members are read-only, as the earlier scripts leave them, and whose invoke records every call
// and answers from a table instead of a transport.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const JS_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../resources/js");

// The global API parts in the order the main initialization script concatenates them.
export function globalApiFiles() {
    return fs
        .readdirSync(JS_DIR)
        .filter((name) => /^global_api.*\.js$/.test(name))
        .sort();
}

export function readScript(name) {
    return fs.readFileSync(path.join(JS_DIR, name), "utf8");
}

// What the earlier scripts leave behind: isBridge and read-only internal members.
const PRELUDE = `
Object.defineProperty(window, "isBridge", { value: true });
Object.defineProperty(window, "__BRIDGE_INTERNALS__", { value: { plugins: {} } });
(function () {
    const internals = window.__BRIDGE_INTERNALS__;
    const define = (object, name, value) => Object.defineProperty(object, name, { value });
    let nextCallback = 1000;
    define(internals.plugins, "path", { sep: "\\\\", delimiter: ";" });
    define(internals, "metadata", {
        currentWindow: { label: "main" },
        currentWebview: { label: "main" },
    });
    define(internals, "invoke", (cmd, payload, options) => host.invoke(cmd, payload, options));
    define(internals, "transformCallback", (callback, once) => {
        const id = nextCallback++;
        const name = "_" + id;
        Object.defineProperty(window, name, {
            value: (argument) => {
                if (once) delete window[name];
                return callback ? callback(argument) : undefined;
            },
            writable: false,
            configurable: true,
        });
        return id;
    });
    define(internals, "convertFileSrc", (filePath, protocol = "asset") =>
        "https://" + protocol + ".localhost/" + encodeURIComponent(filePath));
})();
`;

// Stands in for the events section's channel class until the full script list is used.
const CHANNEL = `
class Channel {
    #next = 0;
    #early = new Map();
    constructor() {
        this.__BRIDGE_CHANNEL_MARKER__ = true;
        this.onmessage = () => {};
        this.id = window.__BRIDGE_INTERNALS__.transformCallback(({ message, id }) => {
            if (id !== this.#next) { this.#early.set(id, message); return; }
            this.#next = id + 1;
            this.onmessage(message);
            while (this.#early.has(this.#next)) {
                const m = this.#early.get(this.#next);
                this.#early.delete(this.#next);
                this.#next += 1;
                this.onmessage(m);
            }
        }, false);
    }
    __BRIDGE_TO_IPC_KEY__() { return "__CHANNEL__:" + this.id; }
    toJSON() { return this.__BRIDGE_TO_IPC_KEY__(); }
}
`;

// The wire form of a payload, as the process-message function would write it, read back in
// this realm so that tests compare plain values.
function wireForm(payload) {
    if (payload === undefined) {
        return undefined;
    }
    // A payload nested deeper than the serialiser goes fails there, as it would in the page.
    let text;
    try {
        text = wireText(payload);
    } catch (error) {
        return { unserialisable: error.name };
    }
    return text === undefined ? undefined : JSON.parse(text);
}

function wireText(payload) {
    return JSON.stringify(payload, function (key, value) {
        const tag = Object.prototype.toString.call(value);
        if (tag === "[object Map]") return Object.fromEntries(value);
        if (tag === "[object Uint8Array]") return Array.from(value);
        if (tag === "[object ArrayBuffer]") return Array.from(new Uint8Array(value));
        if (value && typeof value === "object" && "__BRIDGE_TO_IPC_KEY__" in value) {
            return value.__BRIDGE_TO_IPC_KEY__();
        }
        return value;
    });
}

// answers: command name to a value or to a function of the payload; a thrown error rejects.
// Listen and unlisten are answered by a small listener registry unless the table says otherwise.
// onCall(call) sees every call as it is made.
export function makePage({ answers = {}, withGroupApis = true, onCall = () => {} } = {}) {
    const calls = [];
    const listeners = new Map();
    let nextEventId = 0;
    const builtin = {
        "plugin:event|listen": (payload) => {
            const eventId = nextEventId++;
            listeners.set(eventId, { event: payload.event, handler: payload.handler });
            return eventId;
        },
        "plugin:event|unlisten": (payload) => {
            listeners.delete(payload.eventId);
            return null;
        },
    };
    const host = {
        invoke(cmd, payload, options) {
            const call = { cmd, payload, wire: wireForm(payload), options };
            calls.push(call);
            onCall(call);
            const answer = cmd in answers ? answers[cmd] : builtin[cmd] || null;
            try {
                return Promise.resolve(typeof answer === "function" ? answer(payload) : answer);
            } catch (error) {
                return Promise.reject(error);
            }
        },
    };
    const logged = [];
    const fakeConsole = {};
    for (const level of ["log", "debug", "info", "warn", "error"]) {
        fakeConsole[level] = (...args) => logged.push({ level, args });
    }
    const context = vm.createContext({ host, console: fakeConsole });
    vm.runInContext("globalThis.window = globalThis;", context);
    vm.runInContext(PRELUDE, context, { filename: "prelude.js" });
    const script4 =
        "(function () {\n" + CHANNEL + globalApiFiles().map(readScript).join("\n") + "\n})();";
    vm.runInContext(script4, context, { filename: "init.js" });
    if (withGroupApis) {
        vm.runInContext(readScript("log_api.js"), context, { filename: "log_api.js" });
        vm.runInContext(readScript("shell_api.js"), context, { filename: "shell_api.js" });
    }
    const window = context;
    return {
        window,
        api: window.__BRIDGE__,
        calls,
        logged,
        run: (code) => vm.runInContext(code, context),
        lastCall: () => calls[calls.length - 1],
        // What the native side does on an emit: every page listener of the name gets the same
        // event data object, with its own id set.
        deliver(event, payload = null) {
            const eventData = { event, payload };
            const results = [];
            for (const [id, record] of listeners) {
                if (record.event === event) {
                    eventData.id = id;
                    results.push(window["_" + record.handler](eventData));
                }
            }
            return Promise.all(results);
        },
        listenerCount: (event) => [...listeners.values()].filter((r) => r.event === event).length,
        // A channel message as the channel fetch hands it to the channel's callback.
        sendOnChannel(channelText, message, index) {
            const id = Number(String(channelText).split("__CHANNEL__:")[1]);
            window["_" + id]({ message, id: index });
        },
    };
}

// Channel texts and callback ids differ from run to run; tests compare their shape.
export function normalise(value) {
    if (typeof value === "string") {
        return /^__CHANNEL__:\d+$/.test(value) ? "<channel>" : value;
    }
    if (Array.isArray(value)) {
        return value.map(normalise);
    }
    if (value && typeof value === "object") {
        const result = {};
        for (const [key, member] of Object.entries(value)) {
            result[key] =
                key === "handler" && typeof member === "number" ? "<callback>" : normalise(member);
        }
        return result;
    }
    return value;
}
