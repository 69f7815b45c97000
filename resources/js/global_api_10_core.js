// Global API object: shared helpers, the core, dpi and image namespaces.
//
// The global API parts are concatenated in file-name order into the main initialization
// script, after the events section, inside its one function. Each part is its own strict
// function so that its helper names never collide with the sections around it; the parts hand
// their classes and functions to each other through `bridgeGlobalApiParts`. `Channel` is the
// channel class of the events section, in scope here.
const bridgeGlobalApiParts = Object.create(null);

(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;

    // Every call reads the internal object afresh, so that a member replaced on a page where it
    // is writable (the mocks) is the one used.
    function invoke(cmd, payload, options) {
        return window.__BRIDGE_INTERNALS__.invoke(cmd, payload, options);
    }

    // A namespace is a frozen object without prototype. Getters expose enumerations.
    function namespace(members, getters) {
        const ns = Object.create(null);
        for (const name of Object.keys(members)) {
            ns[name] = members[name];
        }
        for (const name of Object.keys(getters || {})) {
            const value = getters[name];
            Object.defineProperty(ns, name, { get: () => value, enumerable: true });
        }
        return Object.freeze(ns);
    }

    // An enumeration of names valued by their own name with a lower-case first letter.
    function camelEnum(names) {
        const result = {};
        for (const name of names) {
            result[name] = name[0].toLowerCase() + name.slice(1);
        }
        return result;
    }

    // An enumeration of numbers that also maps every number back to its name.
    function numberEnum(entries) {
        const result = {};
        for (const [name, value] of entries) {
            result[name] = value;
            result[value] = name;
        }
        return result;
    }

    // setTitle to set_title; a run of capitals is one word (setAsHelpMenuForNSApp).
    function snakeCase(name) {
        return name.replace(/([a-z0-9])([A-Z])/g, "$1_$2").toLowerCase();
    }

    // A channel whose messages go to `handler` when there is one.
    function channelTo(handler) {
        const channel = new Channel();
        channel.onmessage = (message) => {
            if (typeof handler === "function") {
                handler(message);
            }
        };
        return channel;
    }

    const SERIALIZE_TO_IPC_FN = "__BRIDGE_TO_IPC_KEY__";

    class Resource {
        #rid;

        constructor(rid) {
            this.#rid = rid;
        }

        get rid() {
            return this.#rid;
        }

        close() {
            return invoke("plugin:resources|close", { rid: this.rid });
        }
    }

    class PluginListener {
        constructor(plugin, event, channelId) {
            this.plugin = plugin;
            this.event = event;
            this.channelId = channelId;
        }

        unregister() {
            return invoke(`plugin:${this.plugin}|remove_listener`, {
                event: this.event,
                channelId: this.channelId,
            });
        }
    }

    function addPluginListener(plugin, event, callback) {
        const handler = channelTo(callback);
        return invoke(`plugin:${plugin}|registerListener`, { event, handler }).then(
            () => new PluginListener(plugin, event, handler.id),
        );
    }

    const core = namespace({
        Channel,
        PluginListener,
        Resource,
        SERIALIZE_TO_IPC_FN,
        addPluginListener,
        checkPermissions: (plugin) => invoke(`plugin:${plugin}|check_permissions`),
        convertFileSrc: (filePath, protocol = "asset") =>
            window.__BRIDGE_INTERNALS__.convertFileSrc(filePath, protocol),
        invoke: (cmd, args = {}, options) => invoke(cmd, args, options),
        isBridge: () => Boolean(window.isBridge),
        requestPermissions: (plugin) => invoke(`plugin:${plugin}|request_permissions`),
        transformCallback: (callback, once = false) =>
            window.__BRIDGE_INTERNALS__.transformCallback(callback, once),
    });

    // dpi: sizes and positions in logical or physical pixels. Each is built from two numbers,
    // from an object with the two members, or from { Logical: ... } / { Physical: ... } of its
    // own type.
    function readPair(type, args, first, second) {
        if (args.length === 1 && args[0] !== null && typeof args[0] === "object") {
            const source = type in args[0] ? args[0][type] : args[0];
            return [source[first], source[second]];
        }
        return [args[0], args[1]];
    }

    class LogicalSize {
        type = "Logical";

        constructor(...args) {
            [this.width, this.height] = readPair("Logical", args, "width", "height");
        }

        toPhysical(scaleFactor) {
            return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { width: this.width, height: this.height };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class PhysicalSize {
        type = "Physical";

        constructor(...args) {
            [this.width, this.height] = readPair("Physical", args, "width", "height");
        }

        toLogical(scaleFactor) {
            return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { width: this.width, height: this.height };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class LogicalPosition {
        type = "Logical";

        constructor(...args) {
            [this.x, this.y] = readPair("Logical", args, "x", "y");
        }

        toPhysical(scaleFactor) {
            return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { x: this.x, y: this.y };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class PhysicalPosition {
        type = "Physical";

        constructor(...args) {
            [this.x, this.y] = readPair("Physical", args, "x", "y");
        }

        toLogical(scaleFactor) {
            return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { x: this.x, y: this.y };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    // Size and Position wrap one sized or positioned value and travel as { Logical: ... } or
    // { Physical: ... }. They also take that wire form itself.
    function unwrap(value, Logical, Physical) {
        if (value instanceof Logical || value instanceof Physical) {
            return value;
        }
        if (value && typeof value === "object" && "Physical" in value) {
            return new Physical(value);
        }
        return new Logical(value);
    }

    class Size {
        constructor(size) {
            this.size = unwrap(size, LogicalSize, PhysicalSize);
        }

        toLogical(scaleFactor) {
            return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor);
        }

        toPhysical(scaleFactor) {
            return this.size instanceof PhysicalSize
                ? this.size
                : this.size.toPhysical(scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { [this.size.type]: this.size[SERIALIZE_TO_IPC_FN]() };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    class Position {
        constructor(position) {
            this.position = unwrap(position, LogicalPosition, PhysicalPosition);
        }

        toLogical(scaleFactor) {
            return this.position instanceof LogicalPosition
                ? this.position
                : this.position.toLogical(scaleFactor);
        }

        toPhysical(scaleFactor) {
            return this.position instanceof PhysicalPosition
                ? this.position
                : this.position.toPhysical(scaleFactor);
        }

        [SERIALIZE_TO_IPC_FN]() {
            return { [this.position.type]: this.position[SERIALIZE_TO_IPC_FN]() };
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    const dpi = namespace({
        LogicalPosition,
        LogicalSize,
        PhysicalPosition,
        PhysicalSize,
        Position,
        Size,
    });

    // image: natively held RGBA images, addressed by resource id.
    class Image extends Resource {
        static new(rgba, width, height) {
            return invoke("plugin:image|new", { rgba, width, height }).then(
                (rid) => new Image(rid),
            );
        }

        static fromBytes(bytes) {
            return invoke("plugin:image|from_bytes", { bytes }).then((rid) => new Image(rid));
        }

        static fromPath(path) {
            return invoke("plugin:image|from_path", { path }).then((rid) => new Image(rid));
        }

        rgba() {
            return invoke("plugin:image|rgba", { rid: this.rid }).then(
                (bytes) => new Uint8Array(bytes),
            );
        }

        size() {
            return invoke("plugin:image|size", { rid: this.rid });
        }
    }

    // An icon argument: an Image travels as its id; a text (a native icon name) and any other
    // value (an { rgba, width, height } object) travel unchanged.
    function transformImage(value) {
        if (value === null || value === undefined) {
            return null;
        }
        return value instanceof Image ? value.rid : value;
    }

    const image = namespace({ Image, transformImage });

    Object.assign(parts, {
        invoke,
        namespace,
        camelEnum,
        numberEnum,
        snakeCase,
        channelTo,
        Resource,
        LogicalSize,
        PhysicalSize,
        LogicalPosition,
        PhysicalPosition,
        Size,
        Position,
        Image,
        transformImage,
        core,
        dpi,
        image,
    });
})();
