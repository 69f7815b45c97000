// The scripts the native side evaluates for events (listen, unlisten, emit), filled as the
// native side fills them, against the real delivery function of the injected scripts.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
    createPage,
    fillTemplate,
    readScript,
    plain,
    EVENT_FUNCTION_NAME,
    LISTENER_REGISTRY_NAME,
} from "./harness.mjs";

function eventPage() {
    const page = createPage();
    const seen = [];
    page.window.note = (entry) => seen.push(entry);
    let nextId = 0;
    const listen = (event, target, handlerSource) => {
        const callback = page.run(`__BRIDGE_INTERNALS__.transformCallback(${handlerSource})`);
        const id = nextId++;
        page.run(
            fillTemplate(readScript("event_listen.js"), {
                listener_registry_name: LISTENER_REGISTRY_NAME,
                event,
                id: String(id),
                target,
                handler: "_" + callback,
            }),
        );
        return id;
    };
    const unlisten = (event, id) =>
        page.run(
            fillTemplate(readScript("event_unlisten.js"), {
                listener_registry_name: LISTENER_REGISTRY_NAME,
                event,
                id: String(id),
            }),
        );
    const emit = (event, payload, ids) =>
        page.run(
            fillTemplate(
                readScript("event_emit.js"),
                { event_function_name: EVENT_FUNCTION_NAME, event },
                { payload: JSON.stringify(payload), ids: JSON.stringify(ids) },
            ),
        );
    return { page, seen, listen, unlisten, emit };
}

test("two listeners reached by one emit share one event data object and see their own ids", () => {
    const { page, seen, listen, emit } = eventPage();
    page.run("var objects = [];");
    const first = listen("tick", { kind: "Any" }, "(e) => { objects.push(e); note(['a', e.id]); }");
    const second = listen("tick", { kind: "Any" }, "(e) => { objects.push(e); note(['b', e.id]); }");
    emit("tick", { n: 1 }, [first, second]);
    assert.deepEqual(plain(seen), [
        ["a", first],
        ["b", second],
    ]);
    assert.equal(page.run("objects[0] === objects[1]"), true);
    assert.deepEqual(plain(page.run("objects[0]")), { event: "tick", payload: { n: 1 }, id: second });
});

test("the listen script keeps the record read-only under the name and id, with its target", () => {
    const { page, listen } = eventPage();
    const id = listen("\u03b1:b/c", { kind: "Window", label: "main" }, "() => {}");
    const registry = page.window[LISTENER_REGISTRY_NAME];
    assert.equal(Object.getPrototypeOf(registry), null);
    const record = registry["\u03b1:b/c"][id];
    assert.deepEqual(plain(record.target), { kind: "Window", label: "main" });
    assert.equal(typeof record.handler, "function");
    const described = Object.getOwnPropertyDescriptor(registry["\u03b1:b/c"], String(id));
    assert.equal(described.writable, false);
    assert.equal(described.configurable, true);
    assert.equal(Object.getOwnPropertyDescriptor(page.window, LISTENER_REGISTRY_NAME).writable, false);
});

test("emit reaches only the ids it names and skips unlistened and unknown ones", () => {
    const { seen, listen, unlisten, emit } = eventPage();
    const a = listen("tick", { kind: "Any" }, "(e) => note(['a', e.payload])");
    const b = listen("tick", { kind: "App" }, "(e) => note(['b', e.payload])");
    emit("tick", null, [b]);
    unlisten("tick", b);
    unlisten("tick", b);
    unlisten("never", 7);
    emit("tick", 2, [a, b, 99]);
    emit("other", 3, [a]);
    assert.deepEqual(plain(seen), [
        ["b", null],
        ["a", 2],
    ]);
});

test("an emit script in a document that has no listeners does nothing", () => {
    const { page, emit } = eventPage();
    emit("tick", 1, [0, 1]);
    assert.deepEqual(page.console, []);
});
