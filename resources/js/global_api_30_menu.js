// Global API object: the menu and tray namespaces.
(function () {
    "use strict";

    const parts = bridgeGlobalApiParts;
    const { invoke, namespace, snakeCase, channelTo, Resource, Position, transformImage } = parts;

    const NativeIcon = {};
    for (const name of [
        "Add",
        "Advanced",
        "Bluetooth",
        "Bookmarks",
        "Caution",
        "ColorPanel",
        "ColumnView",
        "Computer",
        "EnterFullScreen",
        "Everyone",
        "ExitFullScreen",
        "FlowView",
        "Folder",
        "FolderBurnable",
        "FolderSmart",
        "FollowLinkFreestanding",
        "FontPanel",
        "GoLeft",
        "GoRight",
        "Home",
        "IChatTheater",
        "IconView",
        "Info",
        "InvalidDataFreestanding",
        "LeftFacingTriangle",
        "ListView",
        "LockLocked",
        "LockUnlocked",
        "MenuMixedState",
        "MenuOnState",
        "MobileMe",
        "MultipleDocuments",
        "Network",
        "Path",
        "PreferencesGeneral",
        "QuickLook",
        "RefreshFreestanding",
        "Refresh",
        "Remove",
        "RevealFreestanding",
        "RightFacingTriangle",
        "Share",
        "Slideshow",
        "SmartBadge",
        "StatusAvailable",
        "StatusNone",
        "StatusPartiallyAvailable",
        "StatusUnavailable",
        "StopProgressFreestanding",
        "StopProgress",
        "TrashEmpty",
        "TrashFull",
        "User",
        "UserAccounts",
        "UserGroup",
        "UserGuest",
    ]) {
        NativeIcon[name] = name;
    }

    // The options of a new menu object as the menu group reads them: nested objects travel as
    // [rid, kind], nested option objects get a channel for their own action, icons travel as
    // image ids, names or RGBA objects.
    //
    // A page may nest submenus as deep as it likes, so the walk keeps its own stack instead of
    // recursing. It visits the tree as a recursive walk would: an item's options are copied,
    // then its items converted in order, then its own channel made. An option object met again
    // inside itself is refused.
    function convertOptions(root, rootIsItem) {
        let result;
        const stack = [];
        const open = new Set();

        function visit(value, store, isItem) {
            if (isItem) {
                if (value instanceof MenuItemBase) {
                    store([value.rid, value.kind]);
                    return;
                }
                if (value === null || typeof value !== "object" || Array.isArray(value)) {
                    store(value);
                    return;
                }
            }
            if (open.has(value)) {
                throw new TypeError("menu items cannot contain themselves");
            }
            open.add(value);
            const payload = { ...value };
            delete payload.action;
            if ("icon" in payload) {
                payload.icon = transformImage(payload.icon);
            }
            const items = Array.isArray(payload.items) ? payload.items : null;
            const length = items ? items.length : 0;
            stack.push({ value, payload, store, isItem, items, length, next: 0, out: [] });
        }

        visit(root, (payload) => {
            result = payload;
        }, rootIsItem);
        while (stack.length > 0) {
            const frame = stack[stack.length - 1];
            if (frame.next < frame.length) {
                const index = frame.next;
                frame.next += 1;
                frame.out.length = index + 1;
                if (index in frame.items) {
                    visit(frame.items[index], (payload) => {
                        frame.out[index] = payload;
                    }, true);
                }
                continue;
            }
            stack.pop();
            open.delete(frame.value);
            if (frame.items) {
                frame.payload.items = frame.out;
            }
            if (frame.isItem && "action" in frame.value) {
                frame.payload.handler = channelTo(frame.value.action);
            }
            frame.store(frame.payload);
        }
        return result;
    }

    function itemPayload(item) {
        return convertOptions(item, true);
    }

    function optionsPayload(options) {
        return convertOptions(options, false);
    }

    function windowLabel(window) {
        if (typeof window === "string") {
            return window;
        }
        return window ? window.label : null;
    }

    function createMenuObject(Class, kind, options) {
        const handler = channelTo(options ? options.action : undefined);
        const payload = options ? optionsPayload(options) : undefined;
        return invoke("plugin:menu|new", { kind, options: payload, handler }).then(
            ([rid, id]) => new Class(rid, id),
        );
    }

    // Every menu object is a resource with an id and a kind.
    class MenuItemBase extends Resource {
        #id;
        #kind;

        constructor(rid, id, kind) {
            super(rid);
            this.#id = id;
            this.#kind = kind;
        }

        get id() {
            return this.#id;
        }

        get kind() {
            return this.#kind;
        }
    }

    // Methods that send { rid, kind } and their arguments under their own names.
    function send(method, names, withKind = true) {
        return function (...args) {
            const payload = withKind ? { rid: this.rid, kind: this.kind } : { rid: this.rid };
            names.forEach((name, index) => {
                payload[name] = args[index];
            });
            return invoke(`plugin:menu|${snakeCase(method)}`, payload);
        };
    }

    function defineMethods(Class, table) {
        for (const [method, names, withKind] of table) {
            Object.defineProperty(Class.prototype, method, {
                value: send(method, names, withKind),
                writable: true,
                configurable: true,
            });
        }
    }

    const textMethods = [
        ["text", []],
        ["setText", ["text"]],
    ];
    const itemMethods = [
        ...textMethods,
        ["isEnabled", []],
        ["setEnabled", ["enabled"]],
        ["setAccelerator", ["accelerator"]],
    ];

    function fromTriple(triple) {
        if (!triple) {
            return null;
        }
        const [rid, id, kind] = triple;
        const Class = kindClasses[kind] || MenuItem;
        return new Class(rid, id);
    }

    function fromPair(pair) {
        return pair ? new Menu(pair[0], pair[1]) : null;
    }

    // Containers: Menu and Submenu.
    const containerMembers = {
        append(items) {
            return invoke("plugin:menu|append", {
                rid: this.rid,
                kind: this.kind,
                items: [].concat(items).map(itemPayload),
            });
        },
        prepend(items) {
            return invoke("plugin:menu|prepend", {
                rid: this.rid,
                kind: this.kind,
                items: [].concat(items).map(itemPayload),
            });
        },
        insert(items, position) {
            return invoke("plugin:menu|insert", {
                rid: this.rid,
                kind: this.kind,
                items: [].concat(items).map(itemPayload),
                position,
            });
        },
        remove(item) {
            return invoke("plugin:menu|remove", {
                rid: this.rid,
                kind: this.kind,
                item: [item.rid, item.kind],
            });
        },
        removeAt(position) {
            return invoke("plugin:menu|remove_at", {
                rid: this.rid,
                kind: this.kind,
                position,
            }).then(fromTriple);
        },
        items() {
            return invoke("plugin:menu|items", { rid: this.rid, kind: this.kind }).then((items) =>
                items.map(fromTriple),
            );
        },
        get(id) {
            return invoke("plugin:menu|get", { rid: this.rid, kind: this.kind, id }).then(
                fromTriple,
            );
        },
        popup(at, window) {
            return invoke("plugin:menu|popup", {
                rid: this.rid,
                kind: this.kind,
                window: windowLabel(window),
                at: at ? (at instanceof Position ? at : new Position(at)) : null,
            });
        },
    };

    function defineMembers(Class, members) {
        for (const name of Object.keys(members)) {
            Object.defineProperty(Class.prototype, name, {
                value: members[name],
                writable: true,
                configurable: true,
            });
        }
    }

    class MenuItem extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "MenuItem");
        }

        static new(options) {
            return createMenuObject(MenuItem, "MenuItem", options);
        }
    }
    defineMethods(MenuItem, itemMethods);

    class CheckMenuItem extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "Check");
        }

        static new(options) {
            return createMenuObject(CheckMenuItem, "Check", options);
        }
    }
    defineMethods(CheckMenuItem, [
        ...itemMethods,
        ["isChecked", [], false],
        ["setChecked", ["checked"], false],
    ]);

    class IconMenuItem extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "Icon");
        }

        static new(options) {
            return createMenuObject(IconMenuItem, "Icon", options);
        }

        setIcon(icon) {
            return invoke("plugin:menu|set_icon", { rid: this.rid, icon: transformImage(icon) });
        }
    }
    defineMethods(IconMenuItem, itemMethods);

    class PredefinedMenuItem extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "Predefined");
        }

        static new(options) {
            return createMenuObject(PredefinedMenuItem, "Predefined", options);
        }
    }
    defineMethods(PredefinedMenuItem, textMethods);

    class Submenu extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "Submenu");
        }

        static new(options) {
            return createMenuObject(Submenu, "Submenu", options);
        }
    }
    defineMethods(Submenu, [
        ...textMethods,
        ["isEnabled", []],
        ["setEnabled", ["enabled"]],
        ["setAsWindowsMenuForNSApp", [], false],
        ["setAsHelpMenuForNSApp", [], false],
    ]);
    defineMembers(Submenu, containerMembers);

    class Menu extends MenuItemBase {
        constructor(rid, id) {
            super(rid, id, "Menu");
        }

        static new(options) {
            return createMenuObject(Menu, "Menu", options);
        }

        static default() {
            return invoke("plugin:menu|create_default").then(([rid, id]) => new Menu(rid, id));
        }

        setAsAppMenu() {
            return invoke("plugin:menu|set_as_app_menu", { rid: this.rid }).then(fromPair);
        }

        setAsWindowMenu(window) {
            return invoke("plugin:menu|set_as_window_menu", {
                rid: this.rid,
                window: windowLabel(window),
            }).then(fromPair);
        }
    }
    defineMembers(Menu, containerMembers);

    const kindClasses = {
        MenuItem,
        Check: CheckMenuItem,
        Icon: IconMenuItem,
        Predefined: PredefinedMenuItem,
        Submenu,
        Menu,
    };

    const menu = namespace(
        { CheckMenuItem, IconMenuItem, Menu, MenuItem, PredefinedMenuItem, Submenu },
        { NativeIcon },
    );

    // tray: this system has no tray group, but the page API is complete.
    class TrayIcon extends Resource {
        constructor(rid, id) {
            super(rid);
            this.id = id;
        }

        static getById(id) {
            return invoke("plugin:tray|get_by_id", { id }).then((rid) =>
                rid === null || rid === undefined ? null : new TrayIcon(rid, id),
            );
        }

        static removeById(id) {
            return invoke("plugin:tray|remove_by_id", { id });
        }

        static new(options) {
            const handler = channelTo(options ? options.action : undefined);
            const payload = options ? { ...options } : {};
            delete payload.action;
            if ("icon" in payload) {
                payload.icon = transformImage(payload.icon);
            }
            if (payload.menu) {
                payload.menu = [payload.menu.rid, payload.menu.kind];
            }
            return invoke("plugin:tray|new", { options: payload, handler }).then(
                ([rid, id]) => new TrayIcon(rid, id),
            );
        }

        setIcon(icon) {
            return invoke("plugin:tray|set_icon", { rid: this.rid, icon: transformImage(icon) });
        }

        setMenu(menu) {
            return invoke("plugin:tray|set_menu", {
                rid: this.rid,
                menu: menu ? [menu.rid, menu.kind] : null,
            });
        }

        setTooltip(tooltip) {
            return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip });
        }

        setTitle(title) {
            return invoke("plugin:tray|set_title", { rid: this.rid, title });
        }

        setVisible(visible) {
            return invoke("plugin:tray|set_visible", { rid: this.rid, visible });
        }

        setTempDirPath(path) {
            return invoke("plugin:tray|set_temp_dir_path", { rid: this.rid, path });
        }

        setIconAsTemplate(asTemplate) {
            return invoke("plugin:tray|set_icon_as_template", { rid: this.rid, asTemplate });
        }

        setMenuOnLeftClick(onLeft) {
            return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
        }
    }

    const tray = namespace({ TrayIcon });

    Object.assign(parts, { NativeIcon, Menu, menu, tray });
})();
