import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
    EVENT_FUNCTION_NAME,
    LISTENER_REGISTRY_NAME,
    createPage,
    element,
    plain,
} from "./harness.mjs";

const INTERNAL_MEMBERS = [
    "plugins",
    "postMessage",
    "metadata",
    "__BRIDGE_PATTERN__",
    "ipc",
    "convertFileSrc",
    "transformCallback",
    "invoke",
];

describe("globals and their attributes", () => {
    const page = createPage();
    const internals = page.window.__BRIDGE_INTERNALS__;

    test("read-only globals and members cannot be redefined", () => {
        for (const [owner, name, object] of [
            ["window", "isBridge", page.window],
            ["window", "__BRIDGE_INTERNALS__", page.window],
            ["window", EVENT_FUNCTION_NAME, page.window],
            ...INTERNAL_MEMBERS.map((member) => ["__BRIDGE_INTERNALS__", member, internals]),
            ["plugins", "path", internals.plugins],
        ]) {
            const where = `${owner}.${name}`;
            const descriptor = Object.getOwnPropertyDescriptor(object, name);
            assert.ok(descriptor && "value" in descriptor, where);
            assert.deepEqual(
                [descriptor.writable, descriptor.enumerable, descriptor.configurable],
                [false, false, false],
                where
            );
            const redefine = () => Object.defineProperty(object, name, { value: 1 });
            assert.throws(redefine, TypeError, where);
        }
        assert.equal(page.window.isBridge, true);
    });

    test("the router is frozen and the pattern record frozen deeply", () => {
        assert.ok(Object.isFrozen(internals.ipc));
        assert.ok(Object.isFrozen(internals.__BRIDGE_PATTERN__));
        assert.deepEqual(plain(internals.__BRIDGE_PATTERN__), { pattern: "brownfield" });
        const pattern = { pattern: "brownfield", deep: { list: [{}] } };
        const record = createPage({ values: { pattern } }).window.__BRIDGE_INTERNALS__
            .__BRIDGE_PATTERN__;
        const parts = [record, record.deep, record.deep.list, record.deep.list[0]];
        assert.ok(parts.every(Object.isFrozen));
    });

    test("metadata and path come from the filled-in values", () => {
        const labels = (window, webview) => ({
            currentWindow: { label: window },
            currentWebview: { label: webview },
        });
        assert.deepEqual(plain(internals.metadata), labels("main", "main"));
        assert.deepEqual(plain(internals.plugins.path), { sep: "/", delimiter: ":" });
        const values = {
            window_label: 'w"1',
            web_view_label: "v\\2",
            path_separator: "\\",
            path_delimiter: ";",
        };
        const other = createPage({ values }).window.__BRIDGE_INTERNALS__;
        assert.deepEqual(plain(other.metadata), labels('w"1', "v\\2"));
        assert.deepEqual(plain(other.plugins.path), { sep: "\\", delimiter: ";" });
    });

    test("the scripts add only the listed globals to window", () => {
        let before;
        const names = (page) => Object.getOwnPropertyNames(page.window);
        const fresh = createPage({ before: (page) => (before = new Set(names(page))) });
        const added = names(fresh).filter((name) => !before.has(name));
        const expected = ["__BRIDGE_INTERNALS__", EVENT_FUNCTION_NAME, "isBridge"];
        assert.deepEqual(added.sort(), expected.sort());
        for (const local of ["invokeKey", "Channel", "processIpcMessage", "invoke"]) {
            assert.equal(fresh.run(`typeof ${local}`), "undefined", local);
        }
    });

    test("the invoke key is on no page-visible object", () => {
        const key = "rG+8wq5x.[Zr]7a&Hk2P";
        const seen = new Set();
        const visit = (value, depth) => {
            if (value === key) {
                assert.fail("the invoke key is visible");
            }
            const isObject = typeof value === "object" || typeof value === "function";
            if (value === null || !isObject || seen.has(value) || depth > 4) {
                return;
            }
            seen.add(value);
            for (const name of Object.getOwnPropertyNames(value)) {
                const descriptor = Object.getOwnPropertyDescriptor(value, name);
                if ("value" in descriptor) {
                    visit(descriptor.value, depth + 1);
                }
            }
        };
        visit(internals, 0);
        assert.ok(!String(internals.postMessage).includes(key));
    });

    test("an existing __BRIDGE_INTERNALS__ is kept and filled", () => {
        const own = `window.__BRIDGE_INTERNALS__ = { plugins: {}, mine: 1 };`;
        const page = createPage({ before: (p) => p.run(own) });
        const object = page.window.__BRIDGE_INTERNALS__;
        assert.equal(object.mine, 1);
        assert.equal(typeof object.invoke, "function");
        const descriptor = Object.getOwnPropertyDescriptor(page.window, "__BRIDGE_INTERNALS__");
        assert.equal(descriptor.writable, true);
    });

    test("Object.prototype is frozen only when configured", () => {
        assert.equal(createPage().run("Object.isFrozen(Object.prototype)"), false);
        const frozen = createPage({ freezePrototype: true });
        assert.equal(frozen.run("Object.isFrozen(Object.prototype)"), true);
    });
});

test("the router reports and drops a record under another pattern", async () => {
    const page = createPage({ values: { pattern: { pattern: "isolation" } } });
    page.run(`__BRIDGE_INTERNALS__.invoke("plugin:app|version")`);
    const error = await page.nextConsole((c) => c.level === "error");
    assert.match(error.args[0], /isolation.*plugin:app\|version/);
    assert.equal(page.fetches.length + page.messages.length, 0);
});

describe("event delivery", () => {
    // Registers listeners as the native side's listen script does.
    function pageWithListeners(event, ids) {
        const page = createPage();
        const calls = [];
        page.window.calls = calls;
        const registryName = JSON.stringify(LISTENER_REGISTRY_NAME);
        page.run(`
            Object.defineProperty(window, ${registryName}, { value: Object.create(null) });
            const registry = window[${registryName}];
            const listeners = Object.create(null);
            Object.defineProperty(registry, ${JSON.stringify(event)}, { value: listeners });
            for (const id of ${JSON.stringify(ids)}) {
                const callback = __BRIDGE_INTERNALS__.transformCallback((data) => {
                    calls.push({ listener: id, data, id: data.id });
                    if (id === "throws") throw new Error("handler failed");
                });
                Object.defineProperty(listeners, id, {
                    value: { target: { kind: "Any" }, handler: window["_" + callback] },
                    configurable: true,
                });
            }
        `);
        const inPage = (value) => page.run(`(${JSON.stringify(value)})`);
        const deliver = (eventData, deliveredIds) =>
            page.window[EVENT_FUNCTION_NAME](inPage(eventData), inPage(deliveredIds));
        return { page, calls, deliver };
    }

    test("calls the handlers of the given ids in the given order with one shared object", () => {
        const { calls, deliver } = pageWithListeners("bridge://resize", ["1", "2", "3"]);
        deliver({ event: "bridge://resize", payload: { width: 1 } }, [3, 1, 9]);
        assert.deepEqual(calls.map((c) => [c.listener, c.id]), [["3", 3], ["1", 1]]);
        assert.equal(calls[0].data, calls[1].data);
        assert.deepEqual(plain(calls[1].data), {
            event: "bridge://resize",
            payload: { width: 1 },
            id: 1,
        });
    });

    test("an event without listeners or without a registry does nothing", () => {
        const { calls, deliver } = pageWithListeners("a", ["1"]);
        deliver({ event: "b", payload: null }, [1]);
        assert.equal(calls.length, 0);
        const bare = createPage();
        const name = JSON.stringify(EVENT_FUNCTION_NAME);
        bare.run(`window[${name}]({ event: "a", payload: null }, [1])`);
    });

    test("a throwing handler does not keep the event from the next one", () => {
        const { calls, deliver } = pageWithListeners("a", ["throws", "2"]);
        const emit = () => deliver({ event: "a", payload: null }, ["throws", "2"]);
        assert.throws(emit, /handler failed/);
        assert.deepEqual(calls.map((c) => c.listener), ["throws", "2"]);
    });
});

describe("drag regions", () => {
    const region = element({ "data-bridge-drag-region": "" });
    for (const { name, target, button = 0, detail = 1, command } of [
        {
            name: "a single press on the region starts dragging",
            target: region,
            detail: 1,
            command: "plugin:window|start_dragging",
        },
        {
            name: "a double press toggles maximise",
            target: region,
            detail: 2,
            command: "plugin:window|internal_toggle_maximize",
        },
        { name: "a triple press does nothing", target: region, detail: 3 },
        { name: "the middle button does nothing", target: region, button: 1, detail: 1 },
        { name: "the secondary button does nothing", target: region, button: 2, detail: 1 },
        { name: "a press on a child of the region does nothing", target: element({}, region) },
        { name: "a press on the document itself does nothing", target: {} },
    ]) {
        test(name, () => {
            const page = createPage();
            const event = page.mousedown(target, { button, detail });
            assert.deepEqual(
                page.fetches.map((f) => decodeURIComponent(f.url.slice("ipc://localhost/".length))),
                command ? [command] : []
            );
            assert.equal(event.defaultPrevented, Boolean(command));
            assert.equal(event.propagationStopped, Boolean(command));
            if (command) {
                assert.equal(page.fetches[0].body, "{}");
            }
        });
    }
});
