import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { createPage, jsonAnswer, plain } from "./harness.mjs";

// The Channel class is local to script 4; a test section in the same function scope publishes
// it, as the global API section uses it.
const publish = { name: "publish.js", text: "window.TestChannel = Channel;\n" };

function channelPage(options = {}) {
    const page = createPage({ globalApi: [publish], ...options });
    const received = [];
    page.window.record = (message) => received.push(message);
    const channel = page.run(`new TestChannel(record)`);
    const send = (index) =>
        page.callback(channel.id, page.run(`({ message: "m${index}", id: ${index} })`));
    return { page, channel, received, send };
}

describe("Channel", () => {
    for (const { arrival, expected } of [
        { arrival: [0, 1, 2], expected: [0, 1, 2] },
        { arrival: [0, 2, 1], expected: [0, 1, 2] },
        { arrival: [2, 1, 0], expected: [0, 1, 2] },
        { arrival: [0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8], expected: [...Array(11).keys()] },
        { arrival: [1, 3], expected: [] },
    ]) {
        test(`messages arriving as ${arrival} are delivered as ${expected}`, () => {
            const { received, send } = channelPage();
            arrival.forEach(send);
            assert.deepEqual(received, expected.map((i) => `m${i}`));
        });
    }

    test("waiting messages are delivered after one whose handler throws", () => {
        const { channel, received, send } = channelPage();
        channel.onmessage = (m) => {
            received.push(m);
            if (m === "m1") {
                throw new Error("bad");
            }
        };
        send(2);
        send(3);
        send(0);
        assert.throws(() => send(1), /bad/);
        assert.deepEqual(received, ["m0", "m1", "m2", "m3"]);
    });

    test("the callback property stays for the life of the page", () => {
        const { page, channel, send } = channelPage();
        send(0);
        send(1);
        assert.equal(typeof page.window["_" + channel.id], "function");
    });

    test("serialises to __CHANNEL__:<id> and carries the marker", () => {
        const { page, channel } = channelPage({ ids: [77] });
        assert.equal(channel.id, 77);
        assert.equal(channel.__BRIDGE_CHANNEL_MARKER__, true);
        assert.equal(channel.__BRIDGE_TO_IPC_KEY__(), "__CHANNEL__:77");
        assert.equal(JSON.stringify({ onEvent: channel }), '{"onEvent":"__CHANNEL__:77"}');
        page.window.channel = channel;
        page.run(`__BRIDGE_INTERNALS__.invoke("plugin:shell|spawn",
            { onEvent: channel, raw: new Uint8Array([1]) })`);
        assert.equal(page.fetches[0].body, '{"onEvent":"__CHANNEL__:77","raw":[1]}');
    });

    test("a message fetched through the channel fetch command reaches onmessage", async () => {
        // The native side's sending script: fetch the stored body, then call the channel.
        const { page, channel, received } = channelPage({
            fetch: () => jsonAnswer({ line: "hello" }),
        });
        page.window.channelId = channel.id;
        await page.run(`
            __BRIDGE_INTERNALS__.invoke("plugin:__BRIDGE_CHANNEL__|fetch", null,
                    { headers: { "Bridge-Channel-Id": "0" } })
                .then((message) => window["_" + channelId]({ message, id: 0 }));
        `);
        assert.equal(page.fetches[0].url, "ipc://localhost/plugin%3A__BRIDGE_CHANNEL__%7Cfetch");
        assert.equal(page.fetches[0].headers["bridge-channel-id"], "0");
        assert.deepEqual(plain(received), [{ line: "hello" }]);
    });
});

