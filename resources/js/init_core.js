// The core of the page bridge: addresses of served schemes, callback properties, invoke and the
// Channel class. Everything here is local to the initialization function; only the members
// defined on __BRIDGE_INTERNALS__ are visible to the page.
const osName = __VELTRUM_VALUE_os_name__;
const schemeName = __VELTRUM_VALUE_scheme_name__;
// "own-scheme" (ipc://localhost/...) or "https-subdomain" (https://ipc.localhost/...): how the
// running engine shows the schemes that the program serves.
const schemeForm = __VELTRUM_VALUE_scheme_form__;

// Taken while the document starts, before any page script can replace them.
const coreIntrinsics = Object.freeze({
    __proto__: null,
    encodeURIComponent: encodeURIComponent,
    getRandomValues: Function.prototype.bind.call(
        window.crypto.getRandomValues,
        window.crypto
    ),
    Uint32Array: Uint32Array,
    defineProperty: Object.defineProperty,
    deleteProperty: Reflect.deleteProperty,
    hasOwnProperty: Function.prototype.call.bind(Object.prototype.hasOwnProperty),
    Promise: Promise,
    setTimeout: Function.prototype.bind.call(setTimeout, window),
});

function convertFileSrc(filePath, protocol = "asset") {
    const path = coreIntrinsics.encodeURIComponent(filePath);
    if (schemeForm === "own-scheme") {
        return protocol + "://localhost/" + path;
    }
    return schemeName + "://" + protocol + ".localhost/" + path;
}

// Callback ids come from the system's random source, drawn a batch at a time: a draw costs the
// page more than the rest of making a callback, and every call makes two. The batch lives only
// here; its size is a constant, so no page-replaceable getter (a typed array's length) is read.
// An id whose window property exists is passed over: a pending call's callback replaced by a
// new one would hand its answer to the new call and never settle itself (with two thousand calls
// in flight that happens about once in five hundred floods).
const CALLBACK_ID_BATCH = 256;
const callbackIds = new coreIntrinsics.Uint32Array(CALLBACK_ID_BATCH);
let nextCallbackId = CALLBACK_ID_BATCH;

function drawCallbackId() {
    for (;;) {
        if (nextCallbackId === CALLBACK_ID_BATCH) {
            coreIntrinsics.getRandomValues(callbackIds);
            nextCallbackId = 0;
        }
        const id = callbackIds[nextCallbackId];
        nextCallbackId += 1;
        if (!coreIntrinsics.hasOwnProperty(window, "_" + id)) {
            return id;
        }
    }
}

function transformCallback(callback, once = false) {
    const id = drawCallbackId();
    const property = "_" + id;
    coreIntrinsics.defineProperty(window, property, {
        __proto__: null,
        value: (result) => {
            if (once) {
                coreIntrinsics.deleteProperty(window, property);
            }
            return callback ? callback(result) : undefined;
        },
        writable: false,
        configurable: true,
    });
    return id;
}

// Calls made before the router exists wait here and are sent in order once it appears.
const callsBeforeRouter = [];

function pollForRouter() {
    if (!("ipc" in window.__BRIDGE_INTERNALS__)) {
        coreIntrinsics.setTimeout(pollForRouter, 50);
        return;
    }
    for (const waiting of callsBeforeRouter.splice(0)) {
        sendSettlingOnThrow(waiting);
    }
}

function route(record) {
    if (callsBeforeRouter.length === 0 && "ipc" in window.__BRIDGE_INTERNALS__) {
        sendSettlingOnThrow(record);
        return;
    }
    callsBeforeRouter.push(record);
    if (callsBeforeRouter.length === 1) {
        coreIntrinsics.setTimeout(pollForRouter, 50);
    }
}

// A call whose sending throws (for example a payload that cannot be serialised) is rejected
// with the error, which also removes both of its callback properties.
function sendSettlingOnThrow(record) {
    try {
        window.__BRIDGE_INTERNALS__.ipc(record);
    } catch (error) {
        const reject = window["_" + record.error];
        if (typeof reject === "function") {
            reject(error);
        }
    }
}

function invoke(cmd, payload = {}, options) {
    return new coreIntrinsics.Promise((resolve, reject) => {
        const callback = transformCallback((result) => {
            resolve(result);
            coreIntrinsics.deleteProperty(window, "_" + error);
        }, true);
        const error = transformCallback((failure) => {
            reject(failure);
            coreIntrinsics.deleteProperty(window, "_" + callback);
        }, true);
        route({ __proto__: null, cmd, callback, error, payload, options });
    });
}

// A one-way stream from a native command to the page. The native side numbers its messages
// from 0; each one is fetched by its own call, so they may arrive out of order and are handed
// to onmessage in index order.
class Channel {
    #onmessage = () => {};
    #nextIndex = 0;
    #early = new Map();

    constructor(onmessage) {
        this.__BRIDGE_CHANNEL_MARKER__ = true;
        this.id = transformCallback(({ message, id }) => this.#receive(message, id));
        if (typeof onmessage === "function") {
            this.#onmessage = onmessage;
        }
    }

    #receive(message, index) {
        if (index !== this.#nextIndex) {
            this.#early.set(index, message);
            return;
        }
        // Every ready message is delivered even if a handler throws; the first exception is
        // raised afterwards so that it still shows.
        let failure = null;
        const deliver = (value) => {
            try {
                this.#onmessage(value);
            } catch (error) {
                if (failure === null) {
                    failure = { error };
                }
            }
        };
        this.#nextIndex = index + 1;
        deliver(message);
        while (this.#early.has(this.#nextIndex)) {
            const next = this.#early.get(this.#nextIndex);
            this.#early.delete(this.#nextIndex);
            this.#nextIndex += 1;
            deliver(next);
        }
        if (failure !== null) {
            throw failure.error;
        }
    }

    set onmessage(handler) {
        this.#onmessage = handler;
    }

    get onmessage() {
        return this.#onmessage;
    }

    __BRIDGE_TO_IPC_KEY__() {
        return "__CHANNEL__:" + this.id;
    }

    toJSON() {
        return this.__BRIDGE_TO_IPC_KEY__();
    }
}

Object.defineProperty(window.__BRIDGE_INTERNALS__, "convertFileSrc", { value: convertFileSrc });
Object.defineProperty(window.__BRIDGE_INTERNALS__, "transformCallback", {
    value: transformCallback,
});
Object.defineProperty(window.__BRIDGE_INTERNALS__, "invoke", { value: invoke });
