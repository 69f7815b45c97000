// Page API of the log group: adds the log namespace to the global API object when there is one.
// The namespace is also the global variable __BRIDGE_PLUGIN_LOG__.
if ("__BRIDGE__" in window) {
    var __BRIDGE_PLUGIN_LOG__ = (function () {
        "use strict";

        const api = window.__BRIDGE__;
        const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 };

        // Terminal escape sequences: control sequences (ESC [ or the one-byte CSI), operating
        // system commands ended by BEL or ESC \, and the two-byte escapes.
        const TERMINAL_ESCAPES = new RegExp(
            [
                "(?:\\u001b\\[|\\u009b)[0-?]*[ -/]*[@-~]",
                "\\u001b\\][^\\u0007\\u001b]*(?:\\u0007|\\u001b\\\\)",
                "\\u001b[ -/]*[0-~]",
            ].join("|"),
            "g",
        );

        // The stack frame of whoever called a level function, written as "name@place" in both
        // the V8 form ("    at name (place)") and the WebKit form ("name@place").
        function callerLocation(stack) {
            const frames = String(stack || "")
                .split("\n")
                .map((line) => line.trim())
                .filter((line) => line !== "" && line !== "Error");
            const frame = frames[1];
            if (frame === undefined) {
                return undefined;
            }
            const v8 = /^at (?:async )?(?:(.*?) \((.*)\)|(.*))$/.exec(frame);
            if (!v8) {
                return frame;
            }
            return v8[2] !== undefined ? `${v8[1]}@${v8[2]}` : v8[3];
        }

        // Each level function reads the stack itself, so that its caller is the next frame.
        function levelFunction(level) {
            return function (message, options) {
                const location = callerLocation(new Error().stack);
                const { file, line, keyValues } = options || {};
                return api.core.invoke("plugin:log|log", {
                    level,
                    message,
                    location,
                    file,
                    line,
                    keyValues,
                });
            };
        }

        function attachLogger(callback) {
            return api.event.listen(
                "log://log",
                (event) => {
                    const { level } = event.payload;
                    const message = String(event.payload.message).replace(TERMINAL_ESCAPES, "");
                    callback({ message, level });
                },
                { target: { kind: "Any" } },
            );
        }

        function attachConsole() {
            return attachLogger(({ level, message }) => {
                switch (level) {
                    case LogLevel.Trace:
                        console.log(message);
                        break;
                    case LogLevel.Debug:
                        console.debug(message);
                        break;
                    case LogLevel.Info:
                        console.info(message);
                        break;
                    case LogLevel.Warn:
                        console.warn(message);
                        break;
                    case LogLevel.Error:
                        console.error(message);
                        break;
                    default:
                        throw new Error(`unknown log level ${level}`);
                }
            });
        }

        const log = Object.create(null);
        Object.assign(log, {
            attachConsole,
            attachLogger,
            debug: levelFunction(LogLevel.Debug),
            error: levelFunction(LogLevel.Error),
            info: levelFunction(LogLevel.Info),
            trace: levelFunction(LogLevel.Trace),
            warn: levelFunction(LogLevel.Warn),
        });
        return Object.freeze(log);
    })();
    Object.defineProperty(window.__BRIDGE__, "log", { value: __BRIDGE_PLUGIN_LOG__ });
}
