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

    // A byte array becomes the JSON array of its numbers. Made by JSON.stringify from
    // Array.from(bytes), that text costs a call of the replacer per byte; so a plain Uint8Array
    // is written by the engine's own join instead, which gives exactly the same text, as long as
    // nothing that Array.from would call has been replaced. The replacer returns a marker
    // string in its place, which is swapped for the text afterwards. Markers begin with random
    // letters, drawn once and never shown to page script, so no string of a page is taken for
    // one.
    const getOwn = Object.getOwnPropertyDescriptor;
    const getPrototypeOf = Object.getPrototypeOf;
    const hasOwn = uncurry(Object.prototype.hasOwnProperty);
    const iteratorSymbol = Symbol.iterator;
    const TypedArrayPrototype = getPrototypeOf(BytesPrototype);
    const ArrayIteratorPrototype = getPrototypeOf([][iteratorSymbol]());
    const typedArrayTag = uncurry(getOwn(TypedArrayPrototype, Symbol.toStringTag).get);
    const typedArrayLength = uncurry(getOwn(TypedArrayPrototype, "length").get);
    const join = uncurry(TypedArrayPrototype.join);
    const typedArrayValues = TypedArrayPrototype[iteratorSymbol];
    const arrayIteratorNext = ArrayIteratorPrototype.next;
    const indexOf = uncurry(String.prototype.indexOf);
    const slice = uncurry(String.prototype.slice);
    const numberToString = uncurry(Number.prototype.toString);
    const getRandomValues = Function.prototype.bind.call(crypto.getRandomValues, crypto);
    const Words = Uint32Array;
    let marker = null;

    // The texts of the byte arrays met by the stringify under way, in order (a record without a
    // prototype, so that no page setter sees them); null when none is under way
    // (processIpcMessage may be entered again from a page's toJSON).
    let byteTexts = null;

    const isDataProperty = (object, key, value) => {
        const descriptor = getOwn(object, key);
        return descriptor !== undefined && hasOwn(descriptor, "value") &&
            descriptor.value === value;
    };

    // True when Array.from(bytes) would take the intrinsic road: a Uint8Array of this realm
    // with its own prototype, holding at least one byte, and iterated by the intrinsic
    // iterator. Nothing here runs page script.
    function joinable(bytes) {
        return typedArrayTag(bytes) === "Uint8Array" && getPrototypeOf(bytes) === BytesPrototype &&
            typedArrayLength(bytes) > 0 && !hasOwn(bytes, iteratorSymbol) &&
            !hasOwn(BytesPrototype, iteratorSymbol) &&
            isDataProperty(TypedArrayPrototype, iteratorSymbol, typedArrayValues) &&
            isDataProperty(ArrayIteratorPrototype, "next", arrayIteratorNext);
    }

    function bytesValue(bytes) {
        const texts = byteTexts;
        if (texts === null || !joinable(bytes)) {
            return arrayFrom(bytes);
        }
        if (marker === null) {
            const words = getRandomValues(new Words(4));
            marker = "";
            for (let i = 0; i < words.length; i += 1) {
                marker += numberToString(words[i], 36) + "-";
            }
        }
        const index = texts.length;
        texts[index] = "[" + join(bytes, ",") + "]";
        texts.length = index + 1;
        return marker + index;
    }

    // Puts the byte arrays' texts in place of their markers, which stand in `text` in order.
    function withBytes(text, texts) {
        let joined = "";
        let from = 0;
        for (let i = 0; i < texts.length; i += 1) {
            const quoted = "\"" + marker + i + "\"";
            const at = indexOf(text, quoted, from);
            if (at < 0) {
                return null;
            }
            joined += slice(text, from, at) + texts[i];
            from = at + quoted.length;
        }
        return joined + slice(text, from);
    }

    function replacer(_key, value) {
        if (typeof value !== "object" || value === null) {
            return value;
        }
        if (isPrototypeOf(MapPrototype, value)) {
            return fromEntries(mapEntries(value));
        }
        if (isPrototypeOf(BytesPrototype, value)) {
            return bytesValue(value);
        }
        if (isPrototypeOf(ArrayBufferPrototype, value)) {
            return bytesValue(new Bytes(value));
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
        const outer = byteTexts;
        const texts = { __proto__: null, length: 0 };
        let text;
        byteTexts = texts;
        try {
            text = stringify(message, replacer);
        } finally {
            byteTexts = outer;
        }
        if (texts.length > 0) {
            const joined = withBytes(text, texts);
            // Never seen: every marker stands in the text. Should one be missing, the text is
            // made the slow way rather than sent wrong.
            text = joined === null ? stringify(message, replacer) : joined;
        }
        return { __proto__: null, contentType: "application/json", data: text };
    };
})()
