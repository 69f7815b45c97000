// The page side of the round-trip benchmark. The same page runs in the client (where the bridge
// scripts give it __BRIDGE_INTERNALS__) and in the bare engine program (where it finds the
// message handler "bare" and the scheme bare://). It runs every case as warm-up calls and then
// timed calls, one call at a time, and posts the times (in milliseconds) to the service at
// /report, which computes the figures.
//
// Before the cases it tells the service when it started (POST /started, the first thing its
// script does) and when it has loaded (POST /loaded), and in a full run it makes many small
// calls between two POSTs of /memory; the service reads the programs' memory before it answers
// each of these, so the page waits for the reading. Around the timed calls of each case it
// POSTs /cpu, and the service reads the processor time that every process of the program has
// used so far (so the figure per call covers the timed calls, not the warm-up).
//
// A case times the span from the call to the moment the page holds the answer value. Each
// sample makes consecutive calls for at least --sample-ms (the figure is its time divided by
// its calls), because the engine's clock is coarse next to one call. The in-flight cases start
// a whole flight of calls at once and wait until the last answer is in; every answer must be
// the one its own call asked for.
"use strict";

(function () {
    const SIDE = window.__BRIDGE_INTERNALS__ ? "ours"
        : window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.bare
            ? "bare" : "unknown";
    // The first thing the page does: the start-up figure runs from the program's start to here.
    const started = fetch("/started", { method: "POST", body: SIDE });

    const CASES = [
        { name: "small, scheme", transport: "scheme", kind: "small" },
        { name: "window query, scheme", transport: "scheme", kind: "query" },
        { name: "1 MiB up, scheme", transport: "scheme", kind: "up" },
        { name: "1 MiB down, scheme", transport: "scheme", kind: "down" },
        { name: "1 MiB down, message (store and notify)", transport: "notify", kind: "down" },
        { name: "64 in flight, scheme", transport: "scheme", kind: "flight" },
        { name: "small, plain fetch to the scheme", transport: "fetch", kind: "small" },
        { name: "64 in flight, plain fetch to the scheme", transport: "fetch", kind: "flight" },
        { name: "small, scheme, bare with callbacks", transport: "callbacks", kind: "small" },
        { name: "64 in flight, scheme, bare with callbacks", transport: "callbacks", kind: "flight" },
        { name: "small, message", transport: "message", kind: "small" },
        { name: "64 in flight, message", transport: "message", kind: "flight" },
        { name: "small, message, bare with callbacks", transport: "messageCallbacks", kind: "small" },
        { name: "small, plain post to the channel", transport: "post", kind: "small" },
        { name: "1 MiB up, message", transport: "message", kind: "up" },
        { name: "1 MiB down, message (script)", transport: "message", kind: "down" },
    ];

    // The cases that --cases selects (all of them without it).
    function selectedCases(config) {
        const pattern = config.casePattern ? new RegExp(config.casePattern) : null;
        return CASES.filter((testCase) => pattern === null || pattern.test(testCase.name));
    }

    // Tells the service something and waits for its answer.
    function tell(path, body) {
        return fetch(path, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(body),
        });
    }

    function report(body) {
        return tell("/report", body);
    }

    function loaded() {
        if (document.readyState === "complete") {
            return Promise.resolve();
        }
        return new Promise((resolve) => window.addEventListener("load", resolve, { once: true }));
    }

    function block(size) {
        const bytes = new Uint8Array(size);
        for (let i = 0; i < size; ++i) {
            bytes[i] = (i * 31 + 7) & 0xff;
        }
        return bytes;
    }

    // Checks an answer (a few comparisons, on both sides alike); a wrong answer ends the case
    // with an error.
    function checker(config, kind) {
        if (kind === "query") {
            return (value) => {
                if (typeof value !== "boolean") {
                    throw new Error("unexpected answer " + JSON.stringify(value));
                }
            };
        }
        if (kind === "down") {
            return (value) => {
                const tag = Object.prototype.toString.call(value);
                const length = tag === "[object ArrayBuffer]" ? value.byteLength
                    : Array.isArray(value) ? value.length : -1;
                if (length !== config.size) {
                    throw new Error("the answer holds " + length + " bytes, not " + config.size);
                }
            };
        }
        return (value) => {
            if (config.smallExpect !== null && value !== config.smallExpect) {
                throw new Error("unexpected answer " + JSON.stringify(value));
            }
        };
    }

    // Starts `count` calls at once, call(i) for i = 0..count-1, and waits for all of them; each
    // must answer its own number.
    async function inFlight(call, count) {
        const calls = [];
        for (let i = 0; i < count; ++i) {
            calls.push(call(i));
        }
        const answers = await Promise.all(calls);
        for (let i = 0; i < count; ++i) {
            if (answers[i] !== i) {
                throw new Error("call " + i + " of " + count + " in flight received " +
                    JSON.stringify(answers[i]));
            }
        }
        return answers;
    }

    // Many small calls one after another, between two readings of the programs' memory.
    async function leak(config, call) {
        const check = checker(config, "small");
        for (let i = 0; i < config.leakWarmup; ++i) {
            check(await call());
        }
        await tell("/memory", { phase: "before" });
        const start = performance.now();
        for (let i = 0; i < config.leakCalls; ++i) {
            check(await call());
        }
        const end = performance.now();
        await tell("/memory", { phase: "after", calls: config.leakCalls, ms: end - start });
    }

    // One unit of work of a case: a call, or for the in-flight cases a whole flight of calls
    // started at once; `calls` is how many calls it makes.
    function unitOf(config, testCase) {
        if (testCase.kind === "flight") {
            return { calls: config.inFlight, run: () => inFlight(testCase.call, config.inFlight) };
        }
        const check = checker(config, testCase.kind);
        return { calls: 1, run: async () => check(await testCase.call()) };
    }

    // The page's clock moves in steps of a millisecond, as coarse as a small call itself. So a
    // sample runs the unit as many times as fill --sample-ms (the warm-up tells how long one
    // takes), and the figure is the sample's time divided by its calls: a clock step is then
    // about a hundredth of the sample, for every case alike.
    async function measure(config, testCase) {
        const unit = unitOf(config, testCase);
        const warmupStart = performance.now();
        const warmupMs = config.warmupMs || 0;
        let warmed = 0;
        while (warmed < Math.max(config.warmup, 1) || performance.now() - warmupStart < warmupMs) {
            await unit.run();
            warmed += 1;
        }
        const perUnit = Math.max((performance.now() - warmupStart) / warmed, 0.001);
        const repeats = Math.max(1, Math.ceil(config.sampleMs / perUnit));
        const batch = repeats * unit.calls;
        await tell("/cpu", { phase: "start", name: testCase.name });
        const samples = [];
        for (let i = 0; i < config.iterations; ++i) {
            const start = performance.now();
            for (let j = 0; j < repeats; ++j) {
                await unit.run();
            }
            samples.push((performance.now() - start) / batch);
        }
        await tell("/cpu", { phase: "end", name: testCase.name, calls: config.iterations * batch });
        return { batch, samples };
    }

    // The least page work that the bridge's callback contract asks of any page script: two
    // callback properties on the window, each deleting itself and the other when called, their
    // ids sent with the call, and the answer handed to the property that the answer names.
    // Beside them the client's figures show what its bridge adds to that contract.
    const ids = new Uint32Array(2);
    const defineCallback = (id, settle, other) => Object.defineProperty(window, "_" + id, {
        value: (value) => {
            delete window["_" + id];
            settle(value);
            delete window["_" + other];
        },
        writable: false,
        configurable: true,
    });
    const withCallbacks = (send) => new Promise((resolve, reject) => {
        crypto.getRandomValues(ids);
        const ok = ids[0];
        const failed = ids[1];
        defineCallback(ok, resolve, failed);
        defineCallback(failed, reject, ok);
        send(ok, failed);
    });

    // The message record of a small call, as the message transport writes it.
    const messageRecord = (ok, failed, key) => JSON.stringify({
        cmd: "plugin:app|version",
        callback: ok,
        error: failed,
        payload: {},
        options: { customProtocolIpcBlocked: true },
        __BRIDGE_INVOKE_KEY__: key,
    });

    // ---- the client: every call goes through the bridge's own invoke ----

    // The page posts message records itself (the bridge's invoke never sends a record that
    // reports a working scheme transport), so it needs the run's invoke key. No page can read
    // it; the benchmark runner reads it from the client's memory and hands it over in /config.
    function invokeKeyOf(config) {
        if (typeof config.invokeKey !== "string" || config.invokeKey.length !== 20) {
            throw new Error("the runner could not read the client's invoke key");
        }
        return config.invokeKey;
    }

    // Posts a message record the way the message transport does, but with
    // customProtocolIpcBlocked false, so that the native side answers raw and structured
    // values by store and notify.
    function postRecord(internals, key, cmd, payload) {
        return new Promise((resolve, reject) => {
            let callback = 0;
            let error = 0;
            callback = internals.transformCallback((value) => {
                delete window["_" + error];
                resolve(value);
            }, true);
            error = internals.transformCallback((reason) => {
                delete window["_" + callback];
                reject(reason);
            }, true);
            window.ipc.postMessage(JSON.stringify({
                cmd,
                callback,
                error,
                payload,
                options: { customProtocolIpcBlocked: false },
                __BRIDGE_INVOKE_KEY__: key,
            }));
        });
    }

    // Makes the page give up the scheme transport for the rest of its life: a header value
    // with a line break makes the request fail before it is sent, and the call then travels as
    // a message. The bridge says so once, in a console warning; the check makes sure it did.
    async function switchToMessages(internals, config) {
        const pageWarn = console.warn;
        let warned = false;
        console.warn = function (...parts) {
            warned = warned || String(parts[0]).includes("message channel");
            return pageWarn.apply(this, parts);
        };
        try {
            await internals.invoke(config.smallCmd, {}, { headers: { "X-Bench": "a\nb" } });
        } finally {
            console.warn = pageWarn;
        }
        if (!warned) {
            throw new Error("the page did not give up the scheme");
        }
    }

    // The requests that the bridge's invoke sends, made by a plain fetch that reads the JSON
    // answer and nothing else: the page's part of a call shrinks to bare's, so beside bare the
    // figure shows what the native side and the engine cost alone.
    function plainFetch(internals, config, cmd) {
        const key = invokeKeyOf(config);
        const url = internals.convertFileSrc(cmd, "ipc");
        return (payload) => fetch(url, {
            method: "POST",
            headers: {
                "Content-Type": "application/json",
                "Bridge-Callback": "1234567890",
                "Bridge-Error": "1234567891",
                "Bridge-Invoke-Key": key,
            },
            body: JSON.stringify(payload),
        }).then((response) => response.json());
    }

    async function runOurs(config, results) {
        const internals = window.__BRIDGE_INTERNALS__;
        if (config.leakCalls > 0) {
            await leak(config, () => internals.invoke(config.smallCmd));
        }
        const bytes = block(config.size);
        const downPayload = { size: config.size };
        const noDown = "no command answers " + config.size + " raw bytes; pass --raw-cmd";
        let key = null;
        let switched = false;
        for (const testCase of selectedCases(config)) {
            if (testCase.kind === "down" && !config.rawCmd) {
                results.push({ name: testCase.name, skipped: noDown });
                continue;
            }
            if (testCase.kind === "flight" && !config.echoCmd) {
                results.push({ name: testCase.name, skipped: "no echo command; pass --echo-cmd" });
                continue;
            }
            if ((testCase.transport === "notify" || testCase.transport === "post") &&
                key === null) {
                key = invokeKeyOf(config);
            }
            if (testCase.transport === "post") {
                const call = () => withCallbacks((ok, failed) =>
                    window.ipc.postMessage(messageRecord(ok, failed, key)));
                results.push(await runCase(config, Object.assign({ call }, testCase)));
                continue;
            }
            if (testCase.transport === "fetch") {
                const small = testCase.kind === "small";
                const send = plainFetch(internals, config, small ? config.smallCmd : config.echoCmd);
                const call = small ? () => send({}) : (i) => send({ id: i });
                results.push(await runCase(config, Object.assign({ call }, testCase)));
                continue;
            }
            const road = { callbacks: "scheme", messageCallbacks: "message" }[testCase.transport] ||
                testCase.transport;
            if (road === "message" && !switched) {
                await switchToMessages(internals, config);
                switched = true;
            }
            const call = {
                small: () => internals.invoke(config.smallCmd),
                query: () => internals.invoke(config.queryCmd),
                up: () => internals.invoke(config.smallCmd, bytes),
                flight: (i) => internals.invoke(config.echoCmd, { id: i }),
                down: road === "notify"
                    ? () => postRecord(internals, key, config.rawCmd, downPayload)
                    : () => internals.invoke(config.rawCmd, downPayload),
            }[testCase.kind];
            results.push(await runCase(config, Object.assign({ call }, testCase)));
        }
    }

    // ---- the bare engine: a fetch to its scheme, or a message answered by a script ----

    async function runBare(config, results) {
        const handler = window.webkit.messageHandlers.bare;
        const bytes = block(config.size);
        // The request carries the same headers as the client's, so that the engine does the
        // same access-control work for it.
        const headers = (contentType) => ({
            "Content-Type": contentType,
            "Bridge-Callback": "1234567890",
            "Bridge-Error": "1234567891",
            "Bridge-Invoke-Key": "01234567890123456789",
        });
        const post = (path, contentType, body) =>
            fetch("bare://localhost/" + path, {
                method: "POST",
                headers: headers(contentType),
                body,
            });
        let pending = null;
        window.__bareAnswer = (value) => {
            const settle = pending;
            pending = null;
            settle(value);
        };
        // Calls in flight at once wait by their number.
        const flying = new Map();
        window.__bareEcho = (id) => {
            const settle = flying.get(id);
            flying.delete(id);
            settle(id);
        };
        window.__bareFetch = () =>
            post("fetch", "application/json", "null")
                .then((response) => response.arrayBuffer())
                .then(window.__bareAnswer);
        // The record has the client's shape; raw bytes travel as an array of numbers, as they
        // must in a JSON text.
        const record = (payload) => JSON.stringify({
            cmd: "plugin:app|version",
            callback: 1234567890,
            error: 1234567891,
            payload,
            options: { customProtocolIpcBlocked: true },
            __BRIDGE_INVOKE_KEY__: "01234567890123456789",
        });
        const message = (kind, payload) =>
            new Promise((resolve) => {
                pending = resolve;
                handler.postMessage(kind + record(payload));
            });
        // The number leads the text, so that the bare side needs no JSON reader to find it.
        const echo = (id) =>
            new Promise((resolve) => {
                flying.set(id, resolve);
                handler.postMessage("e" + id + " " + record({ id }));
            });
        const small = () => post("small", "application/json", "{}").then((r) => r.json());
        const postWithCallbacks = (path, body) => withCallbacks((ok, failed) =>
            fetch("bare://localhost/" + path, {
                method: "POST",
                headers: {
                    "Content-Type": "application/json",
                    "Bridge-Callback": String(ok),
                    "Bridge-Error": String(failed),
                    "Bridge-Invoke-Key": "01234567890123456789",
                },
                body,
            }).then((response) => {
                const id = response.headers.get("Bridge-Response") === "ok" ? ok : failed;
                const json = response.headers.get("content-type") === "application/json";
                return (json ? response.json() : response.text())
                    .then((value) => window["_" + id](value));
            }));
        // The message carries the success id after its letter; bare answers with a callback
        // script of the bridge's form, made for that id.
        const messageWithCallbacks = () => withCallbacks((ok, failed) => {
            handler.postMessage("c" + ok + " " + messageRecord(ok, failed,
                "01234567890123456789"));
        });
        const echoPost = (i) => post("echo", "application/json", JSON.stringify(i))
            .then((r) => r.json());
        if (config.leakCalls > 0) {
            await leak(config, small);
        }
        const calls = {
            scheme: {
                small,
                // The bare engine has no worker pool and no window to ask: its figure for the
                // query is its plain small round trip.
                query: () => post("small", "application/json", "{}").then(() => false),
                up: () => post("small", "application/octet-stream", bytes).then((r) => r.json()),
                down: () => post("bytes", "application/json", JSON.stringify({ size: config.size }))
                    .then((r) => r.arrayBuffer()),
                flight: echoPost,
            },
            // Bare's figures for the plain fetch cases are those of its scheme cases.
            fetch: { small, flight: echoPost },
            notify: { down: () => message("n", { size: config.size }) },
            callbacks: {
                small: () => postWithCallbacks("small", "{}"),
                flight: (i) => postWithCallbacks("echo", JSON.stringify(i)),
            },
            messageCallbacks: { small: messageWithCallbacks },
            post: { small: messageWithCallbacks },
            message: {
                small: () => message("s", {}),
                up: () => message("s", Array.from(bytes)),
                down: () => message("b", { size: config.size }),
                flight: echo,
            },
        };
        for (const testCase of selectedCases(config)) {
            const call = calls[testCase.transport][testCase.kind];
            results.push(await runCase(config, Object.assign({ call }, testCase)));
        }
    }

    async function runCase(config, testCase) {
        try {
            return Object.assign({ name: testCase.name }, await measure(config, testCase));
        } catch (error) {
            const text = error instanceof Error ? error.message : JSON.stringify(error);
            return { name: testCase.name, error: String(text) };
        }
    }

    async function main() {
        const side = SIDE;
        const results = [];
        try {
            await started;
            const config = await (await fetch("/config", { cache: "no-store" })).json();
            await loaded();
            await tell("/loaded", { side });
            if (side === "ours") {
                if (config.cases) {
                    await runOurs(config, results);
                }
            } else if (side === "bare") {
                if (config.cases) {
                    await runBare(config, results);
                }
            } else {
                throw new Error("neither the bridge nor the bare message handler is present");
            }
            await report({ side, results });
        } catch (error) {
            const text = String(error) + (error && error.stack ? " at " + error.stack : "");
            await report({ side, results, error: text });
        }
        document.getElementById("state").textContent = "done";
    }

    main();
})();
