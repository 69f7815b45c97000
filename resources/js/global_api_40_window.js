// Global API object: the window namespace, and the event members that windows, web
// views and web view windows share.
(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;
    const {
        invoke,
        namespace,
        camelEnum,
        numberEnum,
        snakeCase,
        LogicalPosition,
        LogicalSize,
        PhysicalPosition,
        PhysicalSize,
        Size,
        Position,
        transformImage,
        BridgeEvent,
        listen,
        once,
        emit,
        emitTo,
    } = parts;

    // `bridge://created` and `bridge://error` never reach the native side: they are kept per
    // object and delivered by emit and emitTo of that object alone.
    const LOCAL_EVENTS = ["bridge://created", "bridge://error"];
    const localHandlers = new WeakMap();

    function localList(owner, event) {
        let byEvent = localHandlers.get(owner);
        if (!byEvent) {
            byEvent = Object.create(null);
            localHandlers.set(owner, byEvent);
        }
        if (!byEvent[event]) {
            byEvent[event] = [];
        }
        return byEvent[event];
    }

    function addLocal(owner, event, handler) {
        const list = localList(owner, event);
        list.push(handler);
        return () => {
            const index = list.indexOf(handler);
            if (index >= 0) {
                list.splice(index, 1);
            }
        };
    }

    function emitLocal(owner, event, payload) {
        for (const handler of localList(owner, event).slice()) {
            handler({ event, id: -1, payload });
        }
        return Promise.resolve();
    }

    // The event members of an object whose listeners use `target`.
    function targetListen(owner, target, event, handler) {
        if (LOCAL_EVENTS.includes(event)) {
            return Promise.resolve(addLocal(owner, event, handler));
        }
        return listen(event, handler, { target });
    }

    function targetOnce(owner, target, event, handler) {
        if (LOCAL_EVENTS.includes(event)) {
            const remove = addLocal(owner, event, (eventData) => {
                remove();
                return handler(eventData);
            });
            return Promise.resolve(remove);
        }
        return once(event, handler, { target });
    }

    const eventMembers = {
        emit(event, payload) {
            return LOCAL_EVENTS.includes(event)
                ? emitLocal(this, event, payload)
                : emit(event, payload);
        },
        emitTo(target, event, payload) {
            return LOCAL_EVENTS.includes(event)
                ? emitLocal(this, event, payload)
                : emitTo(target, event, payload);
        },
        onDragDropEvent(handler) {
            const position = (payload) => new PhysicalPosition(payload.position);
            const forward = (eventData, payload) => handler({ ...eventData, payload });
            return Promise.all([
                this.listen(BridgeEvent.DRAG_ENTER, (e) =>
                    forward(e, {
                        type: "enter",
                        paths: e.payload.paths,
                        position: position(e.payload),
                    }),
                ),
                this.listen(BridgeEvent.DRAG_OVER, (e) =>
                    forward(e, { type: "over", position: position(e.payload) }),
                ),
                this.listen(BridgeEvent.DRAG_DROP, (e) =>
                    forward(e, {
                        type: "drop",
                        paths: e.payload.paths,
                        position: position(e.payload),
                    }),
                ),
                this.listen(BridgeEvent.DRAG_LEAVE, (e) => forward(e, { type: "leave" })),
            ]).then((removers) => () => Promise.all(removers.map((remove) => remove())));
        },
    };

    // Reports the creation command's outcome as the page-only events of the new object.
    function reportCreation(owner, promise) {
        promise.then(
            () => owner.emit("bridge://created"),
            (error) => owner.emit("bridge://error", error),
        );
    }

    function labelOf(value) {
        if (typeof value === "string") {
            return value;
        }
        return value ? value.label : null;
    }

    function toMonitor(monitor) {
        if (!monitor) {
            return null;
        }
        return {
            name: monitor.name,
            scaleFactor: monitor.scaleFactor,
            position: new PhysicalPosition(monitor.position),
            size: new PhysicalSize(monitor.size),
        };
    }

    const Effect = camelEnum([
        "AppearanceBased",
        "Light",
        "Dark",
        "MediumLight",
        "UltraDark",
        "Titlebar",
        "Selection",
        "Menu",
        "Popover",
        "Sidebar",
        "HeaderView",
        "Sheet",
        "WindowBackground",
        "HudWindow",
        "FullScreenUI",
        "Tooltip",
        "ContentBackground",
        "UnderWindowBackground",
        "UnderPageBackground",
        "Mica",
        "Blur",
        "Acrylic",
        "Tabbed",
        "TabbedDark",
        "TabbedLight",
    ]);
    const EffectState = camelEnum(["FollowsWindowActiveState", "Active", "Inactive"]);
    const ProgressBarStatus = camelEnum(["None", "Normal", "Indeterminate", "Paused", "Error"]);
    const UserAttentionType = numberEnum([
        ["Critical", 1],
        ["Informational", 2],
    ]);

    class CloseRequestedEvent {
        #prevented = false;

        constructor(eventData) {
            this.event = eventData.event;
            this.id = eventData.id;
        }

        preventDefault() {
            this.#prevented = true;
        }

        isPreventDefault() {
            return this.#prevented;
        }
    }

    class Window {
        constructor(label, options = {}) {
            this.label = label;
            if (!options.skip) {
                const created = { ...options, label };
                if ("parent" in created) {
                    created.parent = labelOf(created.parent);
                }
                reportCreation(this, invoke("plugin:window|create", { options: created }));
            }
        }

        static getCurrent() {
            return getCurrentWindow();
        }

        static getAll() {
            return getAllWindows();
        }

        static getByLabel(label) {
            return getAllWindows().then((all) => all.find((w) => w.label === label) || null);
        }

        static async getFocusedWindow() {
            for (const w of await getAllWindows()) {
                if (await w.isFocused()) {
                    return w;
                }
            }
            return null;
        }

        listen(event, handler) {
            return targetListen(this, { kind: "Window", label: this.label }, event, handler);
        }

        once(event, handler) {
            return targetOnce(this, { kind: "Window", label: this.label }, event, handler);
        }

        setBackgroundColor(color) {
            return invoke("plugin:window|set_background_color", { color });
        }

        clearEffects() {
            return invoke("plugin:window|set_effects", { label: this.label, value: null });
        }

        requestUserAttention(type) {
            let value = null;
            if (type === 1) {
                value = { type: "Critical" };
            } else if (type === 2) {
                value = { type: "Informational" };
            }
            return invoke("plugin:window|request_user_attention", { label: this.label, value });
        }

        setSizeConstraints(constraints) {
            const value = {};
            for (const bound of ["minWidth", "minHeight", "maxWidth", "maxHeight"]) {
                if (
                    constraints &&
                    constraints[bound] !== undefined &&
                    constraints[bound] !== null
                ) {
                    value[bound] = { Logical: constraints[bound] };
                }
            }
            return invoke("plugin:window|set_size_constraints", { label: this.label, value });
        }

        onResized(handler) {
            return this.listen(BridgeEvent.WINDOW_RESIZED, (e) =>
                handler({ ...e, payload: new PhysicalSize(e.payload) }),
            );
        }

        onMoved(handler) {
            return this.listen(BridgeEvent.WINDOW_MOVED, (e) =>
                handler({ ...e, payload: new PhysicalPosition(e.payload) }),
            );
        }

        // The native side holds a close back while such a listener exists, so the window goes
        // only when the handler lets it.
        onCloseRequested(handler) {
            return this.listen(BridgeEvent.WINDOW_CLOSE_REQUESTED, async (e) => {
                const request = new CloseRequestedEvent(e);
                await handler(request);
                if (!request.isPreventDefault()) {
                    await this.destroy();
                }
            });
        }

        onFocusChanged(handler) {
            return Promise.all([
                this.listen(BridgeEvent.WINDOW_FOCUS, (e) => handler({ ...e, payload: true })),
                this.listen(BridgeEvent.WINDOW_BLUR, (e) => handler({ ...e, payload: false })),
            ]).then((removers) => () => Promise.all(removers.map((remove) => remove())));
        }

        onScaleChanged(handler) {
            return this.listen(BridgeEvent.WINDOW_SCALE_FACTOR_CHANGED, handler);
        }

        onThemeChanged(handler) {
            return this.listen(BridgeEvent.WINDOW_THEME_CHANGED, handler);
        }
    }

    // Methods that send the snake-case command with { label } or { label, value }. A row is
    // [method, how the argument becomes the value (absent: no value), how the answer is read].
    const size = (value) => (value instanceof Size ? value : new Size(value));
    const optionalSize = (value) => (value === null || value === undefined ? null : size(value));
    const position = (value) => (value instanceof Position ? value : new Position(value));
    const same = (value) => value;
    const physicalPosition = (value) => new PhysicalPosition(value);
    const physicalSize = (value) => new PhysicalSize(value);

    const windowMethods = [
        ["scaleFactor"],
        ["innerPosition", undefined, physicalPosition],
        ["outerPosition", undefined, physicalPosition],
        ["innerSize", undefined, physicalSize],
        ["outerSize", undefined, physicalSize],
        ["isFullscreen"],
        ["isMinimized"],
        ["isMaximized"],
        ["isFocused"],
        ["isDecorated"],
        ["isResizable"],
        ["isMaximizable"],
        ["isMinimizable"],
        ["isClosable"],
        ["isVisible"],
        ["isEnabled"],
        ["isAlwaysOnTop"],
        ["title"],
        ["theme"],
        ["center"],
        ["maximize"],
        ["unmaximize"],
        ["toggleMaximize"],
        ["minimize"],
        ["unminimize"],
        ["show"],
        ["hide"],
        ["close"],
        ["destroy"],
        ["setFocus"],
        ["startDragging"],
        ["setResizable", same],
        ["setEnabled", same],
        ["setMaximizable", same],
        ["setMinimizable", same],
        ["setClosable", same],
        ["setTitle", same],
        ["setDecorations", same],
        ["setShadow", same],
        ["setEffects", same],
        ["setAlwaysOnTop", same],
        ["setAlwaysOnBottom", same],
        ["setContentProtected", same],
        ["setSize", size],
        ["setMinSize", optionalSize],
        ["setMaxSize", optionalSize],
        ["setPosition", position],
        ["setFullscreen", same],
        ["setIcon", transformImage],
        ["setSkipTaskbar", same],
        ["setCursorGrab", same],
        ["setCursorVisible", same],
        ["setCursorIcon", same],
        ["setCursorPosition", position],
        ["setIgnoreCursorEvents", same],
        ["startResizeDragging", same],
        ["setBadgeCount", same],
        ["setBadgeLabel", same],
        ["setOverlayIcon", transformImage],
        ["setProgressBar", same],
        ["setVisibleOnAllWorkspaces", same],
        ["setTitleBarStyle", same],
        ["setTheme", same],
    ];

    function defineLabelMethods(Class, group, rows, commandName = snakeCase) {
        for (const [method, toValue, fromAnswer] of rows) {
            const command = `plugin:${group}|${commandName(method)}`;
            const body = function (arg) {
                const payload = toValue
                    ? { label: this.label, value: toValue(arg) }
                    : { label: this.label };
                const answer = invoke(command, payload);
                return fromAnswer ? answer.then(fromAnswer) : answer;
            };
            Object.defineProperty(Class.prototype, method, {
                value: body,
                writable: true,
                configurable: true,
            });
        }
    }

    defineLabelMethods(Window, "window", windowMethods);
    for (const name of Object.keys(eventMembers)) {
        Object.defineProperty(Window.prototype, name, {
            value: eventMembers[name],
            writable: true,
            configurable: true,
        });
    }

    function getCurrentWindow() {
        return new Window(window.__BRIDGE_INTERNALS__.metadata.currentWindow.label, { skip: true });
    }

    function getAllWindows() {
        return invoke("plugin:window|get_all_windows").then((labels) =>
            labels.map((label) => new Window(label, { skip: true })),
        );
    }

    const windowNamespace = namespace(
        {
            CloseRequestedEvent,
            LogicalPosition,
            LogicalSize,
            PhysicalPosition,
            PhysicalSize,
            Window,
            availableMonitors: () =>
                invoke("plugin:window|available_monitors").then((all) => all.map(toMonitor)),
            currentMonitor: () => invoke("plugin:window|current_monitor").then(toMonitor),
            cursorPosition: () => invoke("plugin:window|cursor_position").then(physicalPosition),
            getAllWindows,
            getCurrentWindow,
            monitorFromPoint: (x, y) =>
                invoke("plugin:window|monitor_from_point", { x, y }).then(toMonitor),
            primaryMonitor: () => invoke("plugin:window|primary_monitor").then(toMonitor),
        },
        { Effect, EffectState, ProgressBarStatus, UserAttentionType },
    );

    Object.assign(parts, {
        targetListen,
        targetOnce,
        eventMembers,
        reportCreation,
        labelOf,
        defineLabelMethods,
        physicalPosition,
        physicalSize,
        size,
        position,
        same,
        Window,
        getCurrentWindow,
        window: windowNamespace,
    });
})();
