// Page API of the shell group: adds the shell namespace to the global API object when there is
// one. The namespace is also the global variable __BRIDGE_PLUGIN_SHELL__.
if ("__BRIDGE__" in window) {
    var __BRIDGE_PLUGIN_SHELL__ = (function () {
        "use strict";

        const api = window.__BRIDGE__;

        // This script's own channel: messages carry an index and are handed on in index order.
        class Channel {
            #nextIndex = 0;
            #early = new Map();

            constructor() {
                this.__BRIDGE_CHANNEL_MARKER__ = true;
                this.onmessage = () => {};
                this.id = api.core.transformCallback((response) => this.#receive(response));
            }

            #receive({ message, id }) {
                if (id !== this.#nextIndex) {
                    this.#early.set(id, message);
                    return;
                }
                this.#nextIndex = id + 1;
                this.onmessage(message);
                while (this.#early.has(this.#nextIndex)) {
                    const next = this.#early.get(this.#nextIndex);
                    this.#early.delete(this.#nextIndex);
                    this.#nextIndex += 1;
                    this.onmessage(next);
                }
            }

            __BRIDGE_TO_IPC_KEY__() {
                return `__CHANNEL__:${this.id}`;
            }

            toJSON() {
                return this.__BRIDGE_TO_IPC_KEY__();
            }
        }

        // A small emitter for the output of child processes.
        class EventEmitter {
            #listeners = Object.create(null);

            #add(event, listener, original, front) {
                const list = this.#listeners[event] || (this.#listeners[event] = []);
                const entry = { listener, original };
                if (front) {
                    list.unshift(entry);
                } else {
                    list.push(entry);
                }
                return this;
            }

            #onceWrapper(event, listener) {
                const wrapper = (...args) => {
                    this.off(event, wrapper);
                    return listener(...args);
                };
                return wrapper;
            }

            addListener(event, listener) {
                return this.on(event, listener);
            }

            on(event, listener) {
                return this.#add(event, listener, listener, false);
            }

            once(event, listener) {
                return this.#add(event, this.#onceWrapper(event, listener), listener, false);
            }

            prependListener(event, listener) {
                return this.#add(event, listener, listener, true);
            }

            prependOnceListener(event, listener) {
                return this.#add(event, this.#onceWrapper(event, listener), listener, true);
            }

            removeListener(event, listener) {
                return this.off(event, listener);
            }

            off(event, listener) {
                const list = this.#listeners[event];
                if (list) {
                    const index = list.findIndex(
                        (entry) => entry.original === listener || entry.listener === listener,
                    );
                    if (index >= 0) {
                        list.splice(index, 1);
                    }
                }
                return this;
            }

            removeAllListeners(event) {
                if (event === undefined) {
                    this.#listeners = Object.create(null);
                } else {
                    delete this.#listeners[event];
                }
                return this;
            }

            emit(event, ...args) {
                const list = this.#listeners[event];
                if (!list || list.length === 0) {
                    return false;
                }
                for (const entry of list.slice()) {
                    entry.listener(...args);
                }
                return true;
            }

            listenerCount(event) {
                const list = this.#listeners[event];
                return list ? list.length : 0;
            }
        }

        class Child {
            constructor(pid) {
                this.pid = pid;
            }

            write(data) {
                return api.core.invoke("plugin:shell|stdin_write", {
                    pid: this.pid,
                    buffer: typeof data === "string" ? data : Array.from(data),
                });
            }

            kill() {
                return api.core.invoke("plugin:shell|kill", { cmd: "killChild", pid: this.pid });
            }
        }

        class Command extends EventEmitter {
            constructor(program, args = [], options) {
                super();
                this.program = program;
                this.args = typeof args === "string" ? [args] : args;
                this.options = options || {};
                this.stdout = new EventEmitter();
                this.stderr = new EventEmitter();
            }

            static create(program, args = [], options) {
                return new Command(program, args, options);
            }

            static sidecar(program, args = [], options) {
                return new Command(program, args, { ...options, sidecar: true });
            }

            spawn() {
                const onEvent = new Channel();
                onEvent.onmessage = (event) => {
                    switch (event.event) {
                        case "Error":
                            this.emit("error", event.payload);
                            break;
                        case "Terminated":
                            this.emit("close", event.payload);
                            break;
                        case "Stdout":
                            this.stdout.emit("data", event.payload);
                            break;
                        case "Stderr":
                            this.stderr.emit("data", event.payload);
                            break;
                    }
                };
                return api.core
                    .invoke("plugin:shell|spawn", {
                        program: this.program,
                        args: this.args,
                        options: this.options,
                        onEvent,
                    })
                    .then((pid) => new Child(pid));
            }

            execute() {
                return api.core.invoke("plugin:shell|execute", {
                    program: this.program,
                    args: this.args,
                    options: this.options,
                });
            }
        }

        function open(path, openWith) {
            return api.core.invoke("plugin:shell|open", { path, with: openWith });
        }

        const shell = Object.create(null);
        Object.assign(shell, { Child, Command, EventEmitter, open });
        return Object.freeze(shell);
    })();
    Object.defineProperty(window.__BRIDGE__, "shell", { value: __BRIDGE_PLUGIN_SHELL__ });
}
