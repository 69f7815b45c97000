// Page script of a hostile page: it replaces or wraps every global and prototype member that a
// bridge script might touch, and collects each text that any of them is handed (arguments,
// `this`, members of objects, header entries, event details, the source text of functions and
// of callers found on the stack). The tests then look for the invoke key among those texts.
// It runs as an ordinary page script, after the bridge's scripts, in Node (tests/js) and in
// the real engine (tests/e2e), where some traps have nothing to replace.
//
//   const traps = installKeyTraps();   // defines window.installKeyTraps when this file runs
//   const some = installKeyTraps(["Headers.prototype.set", "window.fetch"]);   // these alone
//   ... calls ...
//   traps.texts()                      // every text of 16 characters or more seen so far
//   traps.hits()                       // the names of the traps that were called
//
// The traps keep the page working (each calls what it replaced), and the collector uses only
// functions taken before any trap is set, so that it never trips over its own traps.
(function () {
    "use strict";

    window.installKeyTraps = function installKeyTraps(only) {
        // The traps to set: all, or those named in `only` (names as traps.hits() gives them).
        const wanted = (name) => {
            if (!only) {
                return true;
            }
            for (let i = 0; i < only.length; i += 1) {
                if (only[i] === name) {
                    return true;
                }
            }
            return false;
        };
        const apply = Reflect.apply;
        const construct = Reflect.construct;
        const ownKeys = Reflect.ownKeys;
        const getOwn = Object.getOwnPropertyDescriptor;
        const define = Object.defineProperty;
        const getPrototype = Object.getPrototypeOf;
        const hasOwn = Object.prototype.hasOwnProperty;
        const sourceOf = Function.prototype.toString;
        const HeadersPrototype = typeof Headers === "function" ? Headers.prototype : null;
        const headersForEach = HeadersPrototype ? HeadersPrototype.forEach : null;
        const EventPrototype = typeof Event === "function" ? Event.prototype : null;
        const detailOf =
            typeof CustomEvent === "function"
                ? getOwn(CustomEvent.prototype, "detail").get
                : null;
        const relatedTargetOf =
            typeof FocusEvent === "function"
                ? getOwn(FocusEvent.prototype, "relatedTarget").get
                : null;

        const texts = [];
        const textSet = Object.create(null);
        const hitSet = Object.create(null);
        const hitList = [];
        let busy = false;
        // What wrapped constructors made: looked into again when the texts are asked for, as
        // a page would look into a Headers object it was handed to fill.
        const made = [];

        function inChain(value, prototype) {
            for (let at = value; at !== null; at = getPrototype(at)) {
                if (at === prototype) {
                    return true;
                }
            }
            return false;
        }

        function addText(text) {
            if (text.length >= 16 && !(text in textSet)) {
                textSet[text] = true;
                texts[texts.length] = text;
            }
        }

        function scan(value, depth, visited) {
            if (typeof value === "string") {
                addText(value);
                return;
            }
            if ((typeof value !== "object" && typeof value !== "function") || value === null) {
                return;
            }
            if (depth > 5) {
                return;
            }
            for (let i = 0; i < visited.length; i += 1) {
                if (visited[i] === value) {
                    return;
                }
            }
            visited[visited.length] = value;
            try {
                if (typeof value === "function") {
                    addText(apply(sourceOf, value, []));
                }
                if (HeadersPrototype && inChain(value, HeadersPrototype)) {
                    apply(headersForEach, value, [
                        (entry, name) => {
                            addText(name);
                            addText(entry);
                        },
                    ]);
                }
                if (EventPrototype && inChain(value, EventPrototype)) {
                    if (detailOf && typeof CustomEvent === "function") {
                        try {
                            scan(apply(detailOf, value, []), depth + 1, visited);
                        } catch {
                            // not a CustomEvent
                        }
                    }
                    if (relatedTargetOf) {
                        try {
                            scan(apply(relatedTargetOf, value, []), depth + 1, visited);
                        } catch {
                            // not a FocusEvent
                        }
                    }
                }
                const keys = ownKeys(value);
                for (let i = 0; i < keys.length; i += 1) {
                    const descriptor = getOwn(value, keys[i]);
                    if (descriptor && apply(hasOwn, descriptor, ["value"])) {
                        scan(descriptor.value, depth + 1, visited);
                    }
                }
            } catch {
                // a proxy or an object whose members cannot be read; nothing to collect
            }
        }

        // Collects what a trap was handed, and what a sloppy caller chain shows.
        function collect(name, self, args, callee) {
            if (busy) {
                return;
            }
            busy = true;
            try {
                if (!(name in hitSet)) {
                    hitSet[name] = true;
                    hitList[hitList.length] = name;
                }
                const visited = [];
                scan(self, 0, visited);
                for (let i = 0; i < args.length; i += 1) {
                    scan(args[i], 0, visited);
                }
                try {
                    // Climbs the stack through the callers that let themselves be seen.
                    let caller = callee.caller;
                    for (let depth = 0; caller && depth < 8; depth += 1) {
                        scan(caller, 0, visited);
                        scan(caller.arguments, 0, visited);
                        caller = caller.caller;
                    }
                } catch {
                    // a strict caller
                }
            } finally {
                busy = false;
            }
        }

        // Wraps a method: the wrapper collects and then does what the method did. The wrapper
        // is a sloppy function so that it can look at its caller.
        function wrap(owner, key, name) {
            if (!wanted(name)) {
                return;
            }
            const descriptor = owner ? getOwn(owner, key) : undefined;
            if (!descriptor || typeof descriptor.value !== "function") {
                return;
            }
            const original = descriptor.value;
            const wrapper = new Function(
                "collect",
                "original",
                "apply",
                "construct",
                "name",
                "made",
                "return function () { collect(name, this, arguments, arguments.callee); " +
                    "if (!new.target) return apply(original, this, arguments); " +
                    "const object = construct(original, arguments, new.target); " +
                    "made[made.length] = [name, object]; return object; };"
            )(collect, original, apply, construct, name, made);
            // A constructor keeps its prototype and its static members.
            const statics = ownKeys(original);
            for (let i = 0; i < statics.length; i += 1) {
                const member = statics[i];
                if (member !== "length" && member !== "name" && member !== "arguments" &&
                    member !== "caller") {
                    try {
                        define(wrapper, member, getOwn(original, member));
                    } catch {
                        // a member the wrapper cannot take
                    }
                }
            }
            define(owner, key, {
                __proto__: null,
                value: wrapper,
                writable: true,
                configurable: true,
            });
        }

        // A getter on a prototype for a member that objects usually lack; it collects the
        // object it is read from. Assigning the member still makes an own property.
        function getterTrap(owner, key, name, value) {
            if (!wanted(name)) {
                return;
            }
            define(owner, key, {
                __proto__: null,
                get: new Function(
                    "collect",
                    "name",
                    "value",
                    "return function () { collect(name, this, [], arguments.callee); " +
                        "return value; };"
                )(collect, name, value),
                set(assigned) {
                    define(this, key, {
                        __proto__: null,
                        value: assigned,
                        writable: true,
                        enumerable: true,
                        configurable: true,
                    });
                },
                configurable: true,
            });
        }

        const methods = [
            [window, "window.", ["fetch", "encodeURIComponent", "setTimeout"]],
            [window.JSON, "JSON.", ["stringify", "parse"]],
            [window.Reflect, "Reflect.", ["apply", "construct", "defineProperty",
                "deleteProperty", "get", "set", "ownKeys", "getPrototypeOf"]],
            [window.Object, "Object.", ["assign", "defineProperty", "keys", "entries",
                "fromEntries", "freeze", "getOwnPropertyDescriptor", "create", "getPrototypeOf"]],
            [window.Array, "Array.", ["from", "isArray", "of"]],
            [window.ArrayBuffer, "ArrayBuffer.", ["isView"]],
            [window.Promise.prototype, "Promise.prototype.", ["then", "catch", "finally"]],
            [window.Promise, "Promise.", ["resolve", "reject", "all", "race"]],
            [window.Headers && window.Headers.prototype, "Headers.prototype.", ["set", "append",
                "get", "forEach", "entries", "has", "delete", Symbol.iterator]],
            [window.Response && window.Response.prototype, "Response.prototype.", ["json",
                "text", "arrayBuffer"]],
            [window.Array.prototype, "Array.prototype.", ["map", "forEach", "join", "push",
                "slice", "concat", "includes", "indexOf", "splice", "filter", "find",
                Symbol.iterator]],
            [window.String.prototype, "String.prototype.", ["split", "indexOf", "slice",
                "toLowerCase", "toUpperCase", "concat", "startsWith", "includes", "replace",
                "charCodeAt", "trim", Symbol.iterator]],
            [window.Function.prototype, "Function.prototype.", ["call", "apply", "bind",
                "toString"]],
            [window.Map.prototype, "Map.prototype.", ["entries", "get", "set", "forEach",
                Symbol.iterator]],
            [window.Uint8Array, "Uint8Array.", ["from"]],
            [window.TextEncoder && window.TextEncoder.prototype, "TextEncoder.prototype.",
                ["encode"]],
            [window.TextDecoder && window.TextDecoder.prototype, "TextDecoder.prototype.",
                ["decode"]],
            [window.crypto, "crypto.", ["getRandomValues"]],
            [window.EventTarget && window.EventTarget.prototype, "EventTarget.prototype.",
                ["dispatchEvent", "addEventListener", "removeEventListener"]],
            [window.console, "console.", ["warn", "error", "log"]],
            // Constructors last, so that they take their wrapped static members along.
            [window, "window.", ["String", "Promise", "CustomEvent", "FocusEvent", "Event",
                "EventTarget", "Headers", "Response", "Request", "TextEncoder", "Blob",
                "Uint8Array", "Map"]],
        ];
        for (const [owner, label, keys] of methods) {
            for (let i = 0; i < keys.length; i += 1) {
                const key = keys[i];
                wrap(owner, key, label + (typeof key === "symbol" ? "@@" + key.description : key));
            }
        }

        // Instead of answering instanceof, a page's Symbol.hasInstance sees the value.
        for (const name of ["Map", "Uint8Array", "ArrayBuffer", "Object", "Array", "Headers",
            "Response", "Promise", "Function", "Error"]) {
            const target = window[name];
            if (typeof target !== "function" || !wanted(name + "@@hasInstance")) {
                continue;
            }
            const original = Function.prototype[Symbol.hasInstance];
            define(target, Symbol.hasInstance, {
                __proto__: null,
                value: new Function(
                    "collect",
                    "original",
                    "apply",
                    "name",
                    "return function (value) { collect(name, this, [value], arguments.callee); " +
                        "return apply(original, this, [value]); };"
                )(collect, original, apply, name + "@@hasInstance"),
                configurable: true,
            });
        }

        // Members that fetch, the event constructors, property descriptors, promises and
        // JSON read through the prototype chain.
        const memberTraps = [
            "integrity", "headers", "method", "body", "signal", "mode", "credentials", "cache",
            "redirect", "referrer", "referrerPolicy", "keepalive", "window", "priority",
            "duplex", "bubbles", "cancelable", "composed", "detail", "relatedTarget", "view",
            "sourceCapabilities", "then", "value", "writable", "enumerable", "configurable",
            "__BRIDGE_CHANNEL_MARKER__",
        ];
        for (const key of memberTraps) {
            getterTrap(Object.prototype, key, "Object.prototype." + key, undefined);
        }
        for (const key of ["toJSON", "__BRIDGE_TO_IPC_KEY__"]) {
            if (!wanted("Object.prototype." + key)) {
                continue;
            }
            define(Object.prototype, key, {
                __proto__: null,
                value: new Function(
                    "collect",
                    "name",
                    "return function () { collect(name, this, arguments, arguments.callee); " +
                        "return this; };"
                )(collect, "Object.prototype." + key),
                writable: true,
                configurable: true,
            });
        }

        // Listeners that run first for the events by which a document's scripts talk to the
        // program's own script world, on the window and the document, in every frame.
        if (wanted("capture listeners") && typeof window.addEventListener === "function") {
            for (const type of ["__veltrum_ipc_message__", "__veltrum_ipc_offer__",
                "__veltrum_ipc_ask__"]) {
                for (const target of [window, document]) {
                    target.addEventListener(type, function listener(event) {
                        collect("capture listeners", event, [], listener);
                        let carrier = null;
                        try {
                            carrier = apply(relatedTargetOf, event, []);
                        } catch {
                            // not a focus event
                        }
                        if (carrier && typeof carrier.addEventListener === "function") {
                            carrier.addEventListener("__veltrum_ipc_message__", function inner(e) {
                                collect("capture listeners", e, [], inner);
                            }, true);
                        }
                    }, true);
                }
            }
            // Asks for the carrier again, as the program's own world does when it starts.
            window.dispatchEvent(new Event("__veltrum_ipc_ask__"));
        }

        // The source of every function that the bridge puts within the page's reach.
        const reachable = [];
        const internals = window.__BRIDGE_INTERNALS__;
        if (internals) {
            for (const key of ownKeys(internals)) {
                reachable[reachable.length] = getOwn(internals, key).value;
            }
        }
        if (window.ipc) {
            reachable[reachable.length] = window.ipc.postMessage;
        }
        collect("function sources", null, reachable, installKeyTraps);

        return {
            texts() {
                for (let i = 0; i < made.length; i += 1) {
                    collect(made[i][0] + " (made)", made[i][1], [], installKeyTraps);
                }
                return texts.slice();
            },
            hits: () => hitList.slice(),
            // Hands a text to the page's own uses of what the traps replaced, to show that they
            // collect: JSON, Headers, fetch options, serialise members and window events.
            probe(text) {
                const holder = { probe: text };
                const attempts = [
                    () => window.JSON.stringify(holder),
                    () => new window.Headers().set("x-probe", text),
                    () => window.fetch("data:text/plain,probe", { headers: { "x-probe": text } })
                        .catch(() => {}),
                    () => holder.__BRIDGE_TO_IPC_KEY__(),
                    () => window.dispatchEvent(
                        new CustomEvent("__veltrum_ipc_ask__", { detail: text })),
                ];
                for (let i = 0; i < attempts.length; i += 1) {
                    try {
                        attempts[i]();
                    } catch {
                        // not there on this page, or not trapped
                    }
                }
            },
        };
    };
})();
