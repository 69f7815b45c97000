// Global API object: the event, app and path namespaces.
(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;
    const { invoke, namespace, numberEnum, Image } = parts;

    const BridgeEvent = {
        WINDOW_RESIZED: "bridge://resize",
        WINDOW_MOVED: "bridge://move",
        WINDOW_CLOSE_REQUESTED: "bridge://close-requested",
        WINDOW_DESTROYED: "bridge://destroyed",
        WINDOW_FOCUS: "bridge://focus",
        WINDOW_BLUR: "bridge://blur",
        WINDOW_SCALE_FACTOR_CHANGED: "bridge://scale-change",
        WINDOW_THEME_CHANGED: "bridge://theme-changed",
        WINDOW_CREATED: "bridge://window-created",
        WEBVIEW_CREATED: "bridge://webview-created",
        DRAG_ENTER: "bridge://drag-enter",
        DRAG_OVER: "bridge://drag-over",
        DRAG_DROP: "bridge://drag-drop",
        DRAG_LEAVE: "bridge://drag-leave",
    };

    function eventTarget(target) {
        if (typeof target === "string") {
            return { kind: "AnyLabel", label: target };
        }
        return target === undefined || target === null ? { kind: "Any" } : target;
    }

    function unlisten(event, eventId) {
        return invoke("plugin:event|unlisten", { event, eventId });
    }

    // The native side writes the listener record into the page's registry; the page only hands
    // over a long-lived callback id.
    function listen(event, handler, options) {
        const target = eventTarget(options ? options.target : undefined);
        const callbackId = window.__BRIDGE_INTERNALS__.transformCallback(handler, false);
        return invoke("plugin:event|listen", { event, target, handler: callbackId }).then(
            (eventId) => () => unlisten(event, eventId),
        );
    }

    function once(event, handler, options) {
        return listen(
            event,
            (eventData) => {
                unlisten(event, eventData.id);
                return handler(eventData);
            },
            options,
        );
    }

    function emit(event, payload) {
        return invoke("plugin:event|emit", { event, payload });
    }

    function emitTo(target, event, payload) {
        return invoke("plugin:event|emit_to", { target: eventTarget(target), event, payload });
    }

    const event = namespace({ emit, emitTo, listen, once }, { BridgeEvent });

    const app = namespace({
        defaultWindowIcon: () =>
            invoke("plugin:app|default_window_icon").then((rid) =>
                rid === null || rid === undefined ? null : new Image(rid),
            ),
        getName: () => invoke("plugin:app|name"),
        getBridgeVersion: () => invoke("plugin:app|bridge_version"),
        getVersion: () => invoke("plugin:app|version"),
        hide: () => invoke("plugin:app|app_hide"),
        setTheme: (theme) => invoke("plugin:app|set_app_theme", { theme }),
        show: () => invoke("plugin:app|app_show"),
    });

    // path: the well-known folders by number, and text operations done natively.
    const directories = [
        ["Audio", 1, "audioDir"],
        ["Cache", 2, "cacheDir"],
        ["Config", 3, "configDir"],
        ["Data", 4, "dataDir"],
        ["LocalData", 5, "localDataDir"],
        ["Document", 6, "documentDir"],
        ["Download", 7, "downloadDir"],
        ["Picture", 8, "pictureDir"],
        ["Public", 9, "publicDir"],
        ["Video", 10, "videoDir"],
        ["Resource", 11, "resourceDir"],
        ["Temp", 12, "tempDir"],
        ["AppConfig", 13, "appConfigDir"],
        ["AppData", 14, "appDataDir"],
        ["AppLocalData", 15, "appLocalDataDir"],
        ["AppCache", 16, "appCacheDir"],
        ["AppLog", 17, "appLogDir"],
        ["Desktop", 18, "desktopDir"],
        ["Executable", 19, "executableDir"],
        ["Font", 20, "fontDir"],
        ["Home", 21, "homeDir"],
        ["Runtime", 22, "runtimeDir"],
        ["Template", 23, "templateDir"],
    ];
    const BaseDirectory = numberEnum(directories.map(([name, number]) => [name, number]));

    const pathMembers = {
        basename: (path, ext) => invoke("plugin:path|basename", { path, ext }),
        delimiter: () => window.__BRIDGE_INTERNALS__.plugins.path.delimiter,
        dirname: (path) => invoke("plugin:path|dirname", { path }),
        extname: (path) => invoke("plugin:path|extname", { path }),
        isAbsolute: (path) => invoke("plugin:path|is_absolute", { path }),
        join: (...paths) => invoke("plugin:path|join", { paths }),
        normalize: (path) => invoke("plugin:path|normalize", { path }),
        resolve: (...paths) => invoke("plugin:path|resolve", { paths }),
        resolveResource: (path) =>
            invoke("plugin:path|resolve_directory", { directory: BaseDirectory.Resource, path }),
        sep: () => window.__BRIDGE_INTERNALS__.plugins.path.sep,
    };
    for (const [, directory, member] of directories) {
        pathMembers[member] = () => invoke("plugin:path|resolve_directory", { directory });
    }
    const path = namespace(pathMembers, { BaseDirectory });

    Object.assign(parts, {
        BridgeEvent,
        eventTarget,
        listen,
        once,
        emit,
        emitTo,
        event,
        app,
        path,
    });
})();
