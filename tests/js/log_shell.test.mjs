// The log and shell page APIs that the group scripts add to the global API object.
import assert from "node:assert/strict";
import { test } from "node:test";
import vm from "node:vm";
import { makePage, normalise, readScript } from "./global_api_harness.mjs";

const plain = (value) => JSON.parse(JSON.stringify(value));

test("the level functions send their level, the message, options and the caller's location", async () => {
    const page = makePage();
    const rows = [
        ["trace", 1],
        ["debug", 2],
        ["info", 3],
        ["warn", 4],
        ["error", 5],
    ];
    for (const [name, level] of rows) {
        await vm.runInContext(
            `function reportFromPage() {\n  return __BRIDGE__.log.${name}("m-${name}", ` +
                `{ file: "f.js", line: 3, keyValues: { k: "v" } });\n}\nreportFromPage();`,
            page.window,
            { filename: "https://app.test/page.js" },
        );
        const { cmd, wire } = page.lastCall();
        assert.equal(cmd, "plugin:log|log");
        assert.deepEqual(
            { ...wire, location: undefined },
            {
                level,
                message: `m-${name}`,
                location: undefined,
                file: "f.js",
                line: 3,
                keyValues: { k: "v" },
            },
        );
        assert.equal(wire.location, "reportFromPage@https://app.test/page.js:2:25", name);
    }
});

test("the location is read from WebKit's stack form as well", async () => {
    const page = makePage();
    // Make this realm write its stacks the way WebKit does: one "name@place" line per frame.
    page.run(`Error.prepareStackTrace = (error, frames) => frames
        .map((f) => (f.getFunctionName() || "") + "@" + f.getFileName() + ":" +
            f.getLineNumber() + ":" + f.getColumnNumber())
        .join("\\n");`);
    await vm.runInContext(
        "(function fromWebKit() { return __BRIDGE__.log.warn('w'); })()",
        page.window,
        {
            filename: "app.js",
        },
    );
    assert.equal(page.lastCall().wire.location, "fromWebKit@app.js:1:48");
    assert.deepEqual(
        [
            page.lastCall().wire.level,
            page.lastCall().wire.file,
            "keyValues" in page.lastCall().wire,
        ],
        [4, undefined, false],
    );
});

test("a refused log call rejects with the dispatcher's text", async () => {
    const page = makePage({
        answers: {
            "plugin:log|log": () => {
                throw "Command plugin:log|log not allowed by ACL";
            },
        },
    });
    await assert.rejects(
        page.run("__BRIDGE__.log.info('x')"),
        (error) => error === "Command plugin:log|log not allowed by ACL",
    );
});

test("attachLogger hands over level and message without terminal escapes", async () => {
    const page = makePage();
    page.run("var seen = [];");
    await page.run("__BRIDGE__.log.attachLogger((entry) => seen.push(entry))");
    assert.deepEqual(normalise(page.lastCall().wire), {
        event: "log://log",
        target: { kind: "Any" },
        handler: "<callback>",
    });
    const rows = [
        ["\u001b[31mred\u001b[0m text", "red text"],
        ["\u001b[1;38;5;208mbold orange\u001b[39;49m", "bold orange"],
        ["\u009b2Kcleared", "cleared"],
        ["\u001b]0;window title\u0007after title", "after title"],
        ["\u001b]8;;https://x.test\u001b\\link\u001b]8;;\u001b\\", "link"],
        ["\u001b(Bcharset\u001bMreverse", "charsetreverse"],
        ["no escapes [31m here", "no escapes [31m here"],
    ];
    for (const [message] of rows) {
        await page.deliver("log://log", { message, level: 2 });
    }
    assert.deepEqual(
        plain(page.run("seen")),
        rows.map(([, message]) => ({ message, level: 2 })),
    );
});

test("attachConsole writes each level to its console method", async () => {
    const page = makePage();
    await page.run("__BRIDGE__.log.attachConsole()");
    for (let level = 1; level <= 5; level += 1) {
        await page.deliver("log://log", { message: `\u001b[2mm${level}\u001b[0m`, level });
    }
    assert.deepEqual(
        page.logged.map(({ level, args }) => [level, ...args]),
        [
            ["log", "m1"],
            ["debug", "m2"],
            ["info", "m3"],
            ["warn", "m4"],
            ["error", "m5"],
        ],
    );
});

test("the shell EventEmitter adds, prepends, runs once, removes and counts listeners", () => {
    const page = makePage();
    const result = page.run(`
        const seen = [];
        const e = new __BRIDGE__.shell.EventEmitter();
        const a = (x) => seen.push("a" + x);
        const b = (x) => seen.push("b" + x);
        const c = (x) => seen.push("c" + x);
        const d = (x) => seen.push("d" + x);
        const chained = e.on("data", a) === e && e.addListener("data", b) === e;
        e.prependListener("data", c);
        e.once("data", d);
        e.prependOnceListener("data", d);
        const counts = [e.listenerCount("data")];
        const emitted = [e.emit("data", 1), e.emit("data", 2), e.emit("none", 0)];
        counts.push(e.listenerCount("data"));
        e.off("data", a);
        e.emit("data", 3);
        e.removeListener("data", c);
        e.emit("data", 4);
        e.once("data", d);
        e.off("data", d);
        e.on("other", a);
        e.removeAllListeners("data");
        counts.push(e.listenerCount("data"), e.listenerCount("other"));
        e.removeAllListeners();
        counts.push(e.listenerCount("other"), e.listenerCount("never"));
        ({ seen, counts, emitted, chained });
    `);
    assert.deepEqual(plain(result), {
        seen: ["d1", "c1", "a1", "b1", "d1", "c2", "a2", "b2", "c3", "b3", "b4"],
        counts: [5, 3, 0, 1, 0, 0],
        emitted: [true, true, false],
        chained: true,
    });
});

test("a spawned command hands its channel events to its emitters in order", async () => {
    const page = makePage({ answers: { "plugin:shell|spawn": 4242 } });
    page.run(`var seen = [];
        var command = __BRIDGE__.shell.Command.create("tool", "--once", { cwd: "C:\\\\" });
        command.stdout.on("data", (line) => seen.push(["out", line]));
        command.stderr.on("data", (line) => seen.push(["err", line]));
        command.on("close", (status) => seen.push(["close", status]));
        command.on("error", (error) => seen.push(["error", error]));`);
    const child = await page.run("command.spawn()");
    assert.equal(page.run("(c) => c instanceof __BRIDGE__.shell.Child && c.pid")(child), 4242);
    const { wire } = page.lastCall();
    assert.deepEqual(normalise(wire), {
        program: "tool",
        args: ["--once"],
        options: { cwd: "C:\\" },
        onEvent: "<channel>",
    });
    // Messages 0..4, arriving out of order.
    const messages = [
        { event: "Stdout", payload: "one" },
        { event: "Stderr", payload: "warn" },
        { event: "Stdout", payload: "two" },
        { event: "Error", payload: "broken pipe" },
        { event: "Terminated", payload: { code: 0, signal: null } },
    ];
    for (const index of [1, 0, 3, 4, 2]) {
        page.sendOnChannel(wire.onEvent, messages[index], index);
    }
    assert.deepEqual(plain(page.run("seen")), [
        ["out", "one"],
        ["err", "warn"],
        ["out", "two"],
        ["error", "broken pipe"],
        ["close", { code: 0, signal: null }],
    ]);
});

test("the group scripts do nothing on a page without the global API object", () => {
    const context = vm.createContext({});
    vm.runInContext("globalThis.window = globalThis;", context);
    vm.runInContext(readScript("log_api.js"), context);
    vm.runInContext(readScript("shell_api.js"), context);
    assert.deepEqual(
        plain(
            vm.runInContext(
                "[typeof __BRIDGE__, typeof __BRIDGE_PLUGIN_LOG__, typeof __BRIDGE_PLUGIN_SHELL__]",
                context,
            ),
        ),
        ["undefined", "undefined", "undefined"],
    );
});
