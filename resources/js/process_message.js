// Turns a value into the content type and body under which it crosses to the native side.
// Raw data (buffers, typed arrays, arrays) travels as it is; everything else as JSON text.
// This file holds one expression, the function made with the intrinsics it uses: it is pasted
// into invoke.js and runs while the document starts. Kinds are told apart by prototype chains,
// never by `instanceof`, which would hand every value (the invoke key among them) to a page's
// Symbol.hasInstance.
(function () {
    "use strict";

    const uncurry = Function.prototype.bind.bind(Function.prototype.call);
    const isPrototypeOf = uncurry(Object.prototype.isPrototypeOf);
    const mapEntries = uncurry(Map.prototype.entries);
    const stringify = JSON.stringify;
    const isArray = Array.isArray;
    const arrayFrom = Array.from;
    const fromEntries = Object.fromEntries;
    const isView = ArrayBuffer.isView;
    const Bytes = Uint8Array;
    const MapPrototype = Map.prototype;
    const BytesPrototype = Uint8Array.prototype;
    const ArrayBufferPrototype = ArrayBuffer.prototype;

    function replacer(_key, value) {
        if (typeof value !== "object" || value === null) {
            return value;
        }
        if (isPrototypeOf(MapPrototype, value)) {
            return fromEntries(mapEntries(value));
        }
        if (isPrototypeOf(BytesPrototype, value)) {
            return arrayFrom(value);
        }
        if (isPrototypeOf(ArrayBufferPrototype, value)) {
            return arrayFrom(new Bytes(value));
        }
        if ("__BRIDGE_TO_IPC_KEY__" in value) {
            return value["__BRIDGE_TO_IPC_KEY__"]();
        }
        if ("__BRIDGE_CHANNEL_MARKER__" in value && typeof value.id === "number") {
            return "__CHANNEL__:" + value.id;
        }
        return value;
    }

    return function processIpcMessage(message) {
        if (isPrototypeOf(ArrayBufferPrototype, message) || isView(message) || isArray(message)) {
            return { __proto__: null, contentType: "application/octet-stream", data: message };
        }
        return {
            __proto__: null,
            contentType: "application/json",
            data: stringify(message, replacer),
        };
    };
})()
