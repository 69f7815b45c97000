// Turns a value into the content type and body under which it crosses to the native side.
// Raw data (buffers, typed arrays, arrays) travels as it is; everything else as JSON text.
// This file holds one function expression: it is pasted into invoke.js.
function processIpcMessage(message) {
    if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
        return { contentType: "application/octet-stream", data: message };
    }
    const data = JSON.stringify(message, (_key, value) => {
        if (value instanceof Map) {
            return Object.fromEntries(value.entries());
        }
        if (value instanceof Uint8Array) {
            return Array.from(value);
        }
        if (value instanceof ArrayBuffer) {
            return Array.from(new Uint8Array(value));
        }
        if (typeof value === "object" && value !== null) {
            if ("__BRIDGE_TO_IPC_KEY__" in value) {
                return value["__BRIDGE_TO_IPC_KEY__"]();
            }
            if ("__BRIDGE_CHANNEL_MARKER__" in value && typeof value.id === "number") {
                return "__CHANNEL__:" + value.id;
            }
        }
        return value;
    });
    return { contentType: "application/json", data };
}
