// Type declarations for the global API object `__BRIDGE__` that the ZVK Veltrum desktop client
// puts into every page it shows, and for the other globals of its page bridge.
//
// Use: reference this file from the page's TypeScript project (for example through "files" or
// "include" in tsconfig.json, or `/// <reference path="bridge.d.ts" />`). It declares no module;
// everything sits in the global namespace `BridgeApi` (types only, no value) and on `Window`.
// Outside the client none of these globals exist, so test `window.isBridge` first.

declare namespace BridgeApi {
    // ---------------------------------------------------------------- shared

    /** Removes the listener or listeners that the call which answered it registered. */
    type UnlistenFn = () => Promise<unknown>;

    type EventName = string;

    type EventTarget =
        | { kind: "Any" }
        | { kind: "AnyLabel"; label: string }
        | { kind: "App" }
        | { kind: "Window"; label: string }
        | { kind: "Webview"; label: string }
        | { kind: "WebviewWindow"; label: string };

    /** What a listener receives: the name, the payload (null when none was given) and its id. */
    interface Event<T> {
        event: EventName;
        id: number;
        payload: T;
    }

    type EventCallback<T> = (event: Event<T>) => void | Promise<void>;

    interface Options {
        /** A text stands for { kind: "AnyLabel", label: text }; absent means { kind: "Any" }. */
        target?: string | EventTarget;
    }

    type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;

    interface InvokeOptions {
        headers?: Record<string, string> | Headers;
    }

    // ---------------------------------------------------------------- core

    interface Channel<T = unknown> {
        readonly __BRIDGE_CHANNEL_MARKER__: true;
        /** The callback id under which the native side reaches this channel. */
        readonly id: number;
        /** Receives the messages in the order the native side sent them. */
        onmessage: (message: T) => void;
        __BRIDGE_TO_IPC_KEY__(): string;
        toJSON(): string;
    }

    interface ChannelConstructor {
        new <T = unknown>(onmessage?: (message: T) => void): Channel<T>;
    }

    interface Resource {
        readonly rid: number;
        /** Sends "plugin:resources|close" with { rid }. */
        close(): Promise<void>;
    }

    interface ResourceConstructor {
        new (rid: number): Resource;
    }

    interface PluginListener {
        plugin: string;
        event: string;
        channelId: number;
        unregister(): Promise<void>;
    }

    interface PluginListenerConstructor {
        new (plugin: string, event: string, channelId: number): PluginListener;
    }

    interface Core {
        readonly Channel: ChannelConstructor;
        readonly PluginListener: PluginListenerConstructor;
        readonly Resource: ResourceConstructor;
        readonly SERIALIZE_TO_IPC_FN: "__BRIDGE_TO_IPC_KEY__";
        addPluginListener<T>(
            plugin: string,
            event: string,
            callback: (payload: T) => void,
        ): Promise<PluginListener>;
        checkPermissions<T>(plugin: string): Promise<T>;
        convertFileSrc(filePath: string, protocol?: string): string;
        invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
        isBridge(): boolean;
        requestPermissions<T>(plugin: string): Promise<T>;
        transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
    }

    // ---------------------------------------------------------------- dpi

    interface SizeRecord {
        width: number;
        height: number;
    }

    interface PositionRecord {
        x: number;
        y: number;
    }

    interface LogicalSize extends SizeRecord {
        readonly type: "Logical";
        toPhysical(scaleFactor: number): PhysicalSize;
        __BRIDGE_TO_IPC_KEY__(): SizeRecord;
        toJSON(): SizeRecord;
    }

    interface PhysicalSize extends SizeRecord {
        readonly type: "Physical";
        toLogical(scaleFactor: number): LogicalSize;
        __BRIDGE_TO_IPC_KEY__(): SizeRecord;
        toJSON(): SizeRecord;
    }

    interface LogicalPosition extends PositionRecord {
        readonly type: "Logical";
        toPhysical(scaleFactor: number): PhysicalPosition;
        __BRIDGE_TO_IPC_KEY__(): PositionRecord;
        toJSON(): PositionRecord;
    }

    interface PhysicalPosition extends PositionRecord {
        readonly type: "Physical";
        toLogical(scaleFactor: number): LogicalPosition;
        __BRIDGE_TO_IPC_KEY__(): PositionRecord;
        toJSON(): PositionRecord;
    }

    interface LogicalSizeConstructor {
        new (width: number, height: number): LogicalSize;
        new (size: SizeRecord | { Logical: SizeRecord }): LogicalSize;
    }

    interface PhysicalSizeConstructor {
        new (width: number, height: number): PhysicalSize;
        new (size: SizeRecord | { Physical: SizeRecord }): PhysicalSize;
    }

    interface LogicalPositionConstructor {
        new (x: number, y: number): LogicalPosition;
        new (position: PositionRecord | { Logical: PositionRecord }): LogicalPosition;
    }

    interface PhysicalPositionConstructor {
        new (x: number, y: number): PhysicalPosition;
        new (position: PositionRecord | { Physical: PositionRecord }): PhysicalPosition;
    }

    /** Travels as { Logical: { width, height } } or { Physical: { width, height } }. */
    interface Size {
        size: LogicalSize | PhysicalSize;
        toLogical(scaleFactor: number): LogicalSize;
        toPhysical(scaleFactor: number): PhysicalSize;
        __BRIDGE_TO_IPC_KEY__(): { Logical: SizeRecord } | { Physical: SizeRecord };
        toJSON(): { Logical: SizeRecord } | { Physical: SizeRecord };
    }

    /** Travels as { Logical: { x, y } } or { Physical: { x, y } }. */
    interface Position {
        position: LogicalPosition | PhysicalPosition;
        toLogical(scaleFactor: number): LogicalPosition;
        toPhysical(scaleFactor: number): PhysicalPosition;
        __BRIDGE_TO_IPC_KEY__(): { Logical: PositionRecord } | { Physical: PositionRecord };
        toJSON(): { Logical: PositionRecord } | { Physical: PositionRecord };
    }

    type SizeLike = LogicalSize | PhysicalSize | Size;
    type PositionLike = LogicalPosition | PhysicalPosition | Position;

    interface SizeConstructor {
        new (
            size: LogicalSize | PhysicalSize | { Logical: SizeRecord } | { Physical: SizeRecord },
        ): Size;
    }

    interface PositionConstructor {
        new (
            position:
                | LogicalPosition
                | PhysicalPosition
                | { Logical: PositionRecord }
                | { Physical: PositionRecord },
        ): Position;
    }

    interface Dpi {
        readonly LogicalPosition: LogicalPositionConstructor;
        readonly LogicalSize: LogicalSizeConstructor;
        readonly PhysicalPosition: PhysicalPositionConstructor;
        readonly PhysicalSize: PhysicalSizeConstructor;
        readonly Position: PositionConstructor;
        readonly Size: SizeConstructor;
    }

    // ---------------------------------------------------------------- event

    interface BridgeEventEnum {
        readonly WINDOW_RESIZED: "bridge://resize";
        readonly WINDOW_MOVED: "bridge://move";
        readonly WINDOW_CLOSE_REQUESTED: "bridge://close-requested";
        readonly WINDOW_DESTROYED: "bridge://destroyed";
        readonly WINDOW_FOCUS: "bridge://focus";
        readonly WINDOW_BLUR: "bridge://blur";
        readonly WINDOW_SCALE_FACTOR_CHANGED: "bridge://scale-change";
        readonly WINDOW_THEME_CHANGED: "bridge://theme-changed";
        readonly WINDOW_CREATED: "bridge://window-created";
        readonly WEBVIEW_CREATED: "bridge://webview-created";
        readonly DRAG_ENTER: "bridge://drag-enter";
        readonly DRAG_OVER: "bridge://drag-over";
        readonly DRAG_DROP: "bridge://drag-drop";
        readonly DRAG_LEAVE: "bridge://drag-leave";
    }

    type BridgeEvent = BridgeEventEnum[keyof BridgeEventEnum];

    interface EventNamespace {
        readonly BridgeEvent: BridgeEventEnum;
        emit(event: EventName, payload?: unknown): Promise<void>;
        emitTo(target: string | EventTarget, event: EventName, payload?: unknown): Promise<void>;
        listen<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
        once<T>(event: EventName, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
    }

    // ---------------------------------------------------------------- app and image

    interface App {
        defaultWindowIcon(): Promise<Image | null>;
        getName(): Promise<string>;
        getBridgeVersion(): Promise<string>;
        getVersion(): Promise<string>;
        hide(): Promise<void>;
        setTheme(theme?: Theme | null): Promise<void>;
        show(): Promise<void>;
    }

    interface Image extends Resource {
        rgba(): Promise<Uint8Array>;
        size(): Promise<SizeRecord>;
    }

    type ImageBytes = number[] | Uint8Array | ArrayBuffer;

    interface ImageConstructor {
        new (rid: number): Image;
        "new"(rgba: ImageBytes, width: number, height: number): Promise<Image>;
        fromBytes(bytes: ImageBytes): Promise<Image>;
        fromPath(path: string): Promise<Image>;
    }

    /** An image, a native icon name, or raw RGBA data with its size. */
    type IconValue =
        | Image
        | NativeIcon
        | string
        | { rgba: ImageBytes; width: number; height: number }
        | null;

    interface ImageNamespace {
        readonly Image: ImageConstructor;
        transformImage<T>(image: IconValue | T): number | string | T | null;
    }

    // ---------------------------------------------------------------- path

    interface BaseDirectoryEnum {
        readonly Audio: 1;
        readonly Cache: 2;
        readonly Config: 3;
        readonly Data: 4;
        readonly LocalData: 5;
        readonly Document: 6;
        readonly Download: 7;
        readonly Picture: 8;
        readonly Public: 9;
        readonly Video: 10;
        readonly Resource: 11;
        readonly Temp: 12;
        readonly AppConfig: 13;
        readonly AppData: 14;
        readonly AppLocalData: 15;
        readonly AppCache: 16;
        readonly AppLog: 17;
        readonly Desktop: 18;
        readonly Executable: 19;
        readonly Font: 20;
        readonly Home: 21;
        readonly Runtime: 22;
        readonly Template: 23;
        /** The reverse mapping, from number to name. */
        readonly [directory: number]: string;
    }

    interface Path {
        readonly BaseDirectory: BaseDirectoryEnum;
        appCacheDir(): Promise<string>;
        appConfigDir(): Promise<string>;
        appDataDir(): Promise<string>;
        appLocalDataDir(): Promise<string>;
        appLogDir(): Promise<string>;
        audioDir(): Promise<string>;
        basename(path: string, ext?: string): Promise<string>;
        cacheDir(): Promise<string>;
        configDir(): Promise<string>;
        dataDir(): Promise<string>;
        delimiter(): string;
        desktopDir(): Promise<string>;
        dirname(path: string): Promise<string>;
        documentDir(): Promise<string>;
        downloadDir(): Promise<string>;
        executableDir(): Promise<string>;
        extname(path: string): Promise<string>;
        fontDir(): Promise<string>;
        homeDir(): Promise<string>;
        isAbsolute(path: string): Promise<boolean>;
        join(...paths: string[]): Promise<string>;
        localDataDir(): Promise<string>;
        normalize(path: string): Promise<string>;
        pictureDir(): Promise<string>;
        publicDir(): Promise<string>;
        resolve(...paths: string[]): Promise<string>;
        resolveResource(resourcePath: string): Promise<string>;
        resourceDir(): Promise<string>;
        runtimeDir(): Promise<string>;
        sep(): string;
        tempDir(): Promise<string>;
        templateDir(): Promise<string>;
        videoDir(): Promise<string>;
    }

    // ---------------------------------------------------------------- menu

    type NativeIconName =
        | "Add" | "Advanced" | "Bluetooth" | "Bookmarks" | "Caution" | "ColorPanel" | "ColumnView"
        | "Computer" | "EnterFullScreen" | "Everyone" | "ExitFullScreen" | "FlowView" | "Folder"
        | "FolderBurnable" | "FolderSmart" | "FollowLinkFreestanding" | "FontPanel" | "GoLeft"
        | "GoRight" | "Home" | "IChatTheater" | "IconView" | "Info" | "InvalidDataFreestanding"
        | "LeftFacingTriangle" | "ListView" | "LockLocked" | "LockUnlocked" | "MenuMixedState"
        | "MenuOnState" | "MobileMe" | "MultipleDocuments" | "Network" | "Path"
        | "PreferencesGeneral" | "QuickLook" | "RefreshFreestanding" | "Refresh" | "Remove"
        | "RevealFreestanding" | "RightFacingTriangle" | "Share" | "Slideshow" | "SmartBadge"
        | "StatusAvailable" | "StatusNone" | "StatusPartiallyAvailable" | "StatusUnavailable"
        | "StopProgressFreestanding" | "StopProgress" | "TrashEmpty" | "TrashFull" | "User"
        | "UserAccounts" | "UserGroup" | "UserGuest";

    type NativeIcon = NativeIconName;
    type NativeIconEnum = { readonly [K in NativeIconName]: K };

    type MenuItemKind = "MenuItem" | "Check" | "Icon" | "Predefined" | "Submenu" | "Menu";

    interface AboutMetadata {
        name?: string;
        version?: string;
        shortVersion?: string;
        authors?: string[];
        comments?: string;
        copyright?: string;
        license?: string;
        website?: string;
        websiteLabel?: string;
        credits?: string;
        icon?: Image | { rgba: ImageBytes; width: number; height: number } | number;
    }

    type PredefinedItem =
        | "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll" | "Undo" | "Redo" | "Minimize"
        | "Maximize" | "Fullscreen" | "Hide" | "HideOthers" | "ShowAll" | "CloseWindow" | "Quit"
        | "Services"
        | { About: AboutMetadata | null };

    interface MenuItemOptions {
        id?: string;
        text: string;
        enabled?: boolean;
        accelerator?: string;
        /** Called with the item's id when the user chooses it. */
        action?: (id: string) => void;
    }

    interface CheckMenuItemOptions extends MenuItemOptions {
        checked?: boolean;
    }

    interface IconMenuItemOptions extends MenuItemOptions {
        icon?: IconValue;
    }

    interface PredefinedMenuItemOptions {
        text?: string;
        item: PredefinedItem;
    }

    type MenuItemLike =
        | MenuItemBase
        | MenuItemOptions
        | CheckMenuItemOptions
        | IconMenuItemOptions
        | PredefinedMenuItemOptions
        | SubmenuOptions;

    interface SubmenuOptions {
        id?: string;
        text: string;
        enabled?: boolean;
        items?: MenuItemLike[];
    }

    interface MenuOptions {
        id?: string;
        items?: MenuItemLike[];
    }

    interface MenuItemBase extends Resource {
        readonly id: string;
        readonly kind: MenuItemKind;
    }

    interface TextItem extends MenuItemBase {
        text(): Promise<string>;
        setText(text: string): Promise<void>;
    }

    interface MenuItem extends TextItem {
        readonly kind: "MenuItem" | "Check" | "Icon";
        isEnabled(): Promise<boolean>;
        setEnabled(enabled: boolean): Promise<void>;
        setAccelerator(accelerator: string | null): Promise<void>;
    }

    interface CheckMenuItem extends MenuItem {
        readonly kind: "Check";
        isChecked(): Promise<boolean>;
        setChecked(checked: boolean): Promise<void>;
    }

    interface IconMenuItem extends MenuItem {
        readonly kind: "Icon";
        setIcon(icon: IconValue): Promise<void>;
    }

    interface PredefinedMenuItem extends TextItem {
        readonly kind: "Predefined";
    }

    type AnyMenuItem = MenuItem | CheckMenuItem | IconMenuItem | PredefinedMenuItem | Submenu;

    interface MenuContainer extends MenuItemBase {
        append(items: MenuItemLike | MenuItemLike[]): Promise<void>;
        prepend(items: MenuItemLike | MenuItemLike[]): Promise<void>;
        insert(items: MenuItemLike | MenuItemLike[], position: number): Promise<void>;
        remove(item: MenuItemBase): Promise<void>;
        removeAt(position: number): Promise<AnyMenuItem | null>;
        items(): Promise<AnyMenuItem[]>;
        get(id: string): Promise<AnyMenuItem | null>;
        popup(at?: PositionLike | null, window?: Window | string | null): Promise<void>;
    }

    interface Submenu extends MenuContainer, TextItem {
        readonly kind: "Submenu";
        isEnabled(): Promise<boolean>;
        setEnabled(enabled: boolean): Promise<void>;
        setAsWindowsMenuForNSApp(): Promise<void>;
        setAsHelpMenuForNSApp(): Promise<void>;
    }

    interface Menu extends MenuContainer {
        readonly kind: "Menu";
        setAsAppMenu(): Promise<Menu | null>;
        setAsWindowMenu(window?: Window | string | null): Promise<Menu | null>;
    }

    interface MenuObjectConstructor<T, O> {
        new (rid: number, id: string): T;
        "new"(options?: O): Promise<T>;
    }

    interface MenuNamespace {
        readonly CheckMenuItem: MenuObjectConstructor<CheckMenuItem, CheckMenuItemOptions>;
        readonly IconMenuItem: MenuObjectConstructor<IconMenuItem, IconMenuItemOptions>;
        readonly Menu: MenuObjectConstructor<Menu, MenuOptions> & {
            default(): Promise<Menu>;
        };
        readonly MenuItem: MenuObjectConstructor<MenuItem, MenuItemOptions>;
        readonly NativeIcon: NativeIconEnum;
        readonly PredefinedMenuItem: MenuObjectConstructor<
            PredefinedMenuItem,
            PredefinedMenuItemOptions
        >;
        readonly Submenu: MenuObjectConstructor<Submenu, SubmenuOptions>;
    }

    // ---------------------------------------------------------------- tray

    interface TrayIconOptions {
        id?: string;
        icon?: IconValue;
        menu?: Menu | Submenu;
        tooltip?: string;
        title?: string;
        tempDirPath?: string;
        iconAsTemplate?: boolean;
        menuOnLeftClick?: boolean;
        action?: (event: unknown) => void;
    }

    interface TrayIcon extends Resource {
        id: string;
        setIcon(icon: IconValue): Promise<void>;
        setMenu(menu: Menu | Submenu | null): Promise<void>;
        setTooltip(tooltip: string | null): Promise<void>;
        setTitle(title: string | null): Promise<void>;
        setVisible(visible: boolean): Promise<void>;
        setTempDirPath(path: string | null): Promise<void>;
        setIconAsTemplate(asTemplate: boolean): Promise<void>;
        setMenuOnLeftClick(onLeft: boolean): Promise<void>;
    }

    interface TrayIconConstructor {
        new (rid: number, id: string): TrayIcon;
        getById(id: string): Promise<TrayIcon | null>;
        removeById(id: string): Promise<void>;
        "new"(options?: TrayIconOptions): Promise<TrayIcon>;
    }

    interface Tray {
        readonly TrayIcon: TrayIconConstructor;
    }

    // ---------------------------------------------------------------- window

    type Theme = "light" | "dark";

    type EffectName =
        | "AppearanceBased" | "Light" | "Dark" | "MediumLight" | "UltraDark" | "Titlebar"
        | "Selection" | "Menu" | "Popover" | "Sidebar" | "HeaderView" | "Sheet"
        | "WindowBackground" | "HudWindow" | "FullScreenUI" | "Tooltip" | "ContentBackground"
        | "UnderWindowBackground" | "UnderPageBackground" | "Mica" | "Blur" | "Acrylic" | "Tabbed"
        | "TabbedDark" | "TabbedLight";
    type Effect = Uncapitalize<EffectName>;
    type EffectEnum = { readonly [K in EffectName]: Uncapitalize<K> };

    type EffectStateName = "FollowsWindowActiveState" | "Active" | "Inactive";
    type EffectState = Uncapitalize<EffectStateName>;
    type EffectStateEnum = { readonly [K in EffectStateName]: Uncapitalize<K> };

    type ProgressBarStatusName = "None" | "Normal" | "Indeterminate" | "Paused" | "Error";
    type ProgressBarStatus = Uncapitalize<ProgressBarStatusName>;
    type ProgressBarStatusEnum = { readonly [K in ProgressBarStatusName]: Uncapitalize<K> };

    interface UserAttentionTypeEnum {
        readonly Critical: 1;
        readonly Informational: 2;
        readonly 1: "Critical";
        readonly 2: "Informational";
    }
    type UserAttentionType = 1 | 2;

    type Color =
        | [number, number, number]
        | [number, number, number, number]
        | { red: number; green: number; blue: number; alpha: number }
        | string;

    interface Effects {
        effects: Effect[];
        state?: EffectState;
        radius?: number;
        color?: Color;
    }

    interface ProgressBarState {
        status?: ProgressBarStatus;
        progress?: number;
    }

    interface WindowSizeConstraints {
        minWidth?: number;
        minHeight?: number;
        maxWidth?: number;
        maxHeight?: number;
    }

    type CursorIcon = string;
    type ResizeDirection =
        | "East" | "North" | "NorthEast" | "NorthWest" | "South" | "SouthEast" | "SouthWest"
        | "West";

    interface Monitor {
        name: string | null;
        scaleFactor: number;
        position: PhysicalPosition;
        size: PhysicalSize;
    }

    interface ScaleFactorChanged {
        scaleFactor: number;
        size: SizeRecord;
    }

    type DragDropEvent =
        | { type: "enter"; paths: string[]; position: PhysicalPosition }
        | { type: "over"; position: PhysicalPosition }
        | { type: "drop"; paths: string[]; position: PhysicalPosition }
        | { type: "leave" };

    interface CloseRequestedEvent {
        event: EventName;
        id: number;
        preventDefault(): void;
        isPreventDefault(): boolean;
    }

    interface CloseRequestedEventConstructor {
        new (event: Event<unknown>): CloseRequestedEvent;
    }

    /** Event members of windows, web views and web view windows. */
    interface EventSource {
        readonly label: string;
        /** `bridge://created` and `bridge://error` stay in the page; other names are sent. */
        listen<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
        once<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
        emit(event: EventName, payload?: unknown): Promise<void>;
        emitTo(target: string | EventTarget, event: EventName, payload?: unknown): Promise<void>;
        onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn>;
    }

    interface WindowOptions {
        skip?: boolean;
        parent?: Window | WebviewWindow | string;
        [option: string]: unknown;
    }

    interface Window extends EventSource {
        scaleFactor(): Promise<number>;
        innerPosition(): Promise<PhysicalPosition>;
        outerPosition(): Promise<PhysicalPosition>;
        innerSize(): Promise<PhysicalSize>;
        outerSize(): Promise<PhysicalSize>;
        isFullscreen(): Promise<boolean>;
        isMinimized(): Promise<boolean>;
        isMaximized(): Promise<boolean>;
        isFocused(): Promise<boolean>;
        isDecorated(): Promise<boolean>;
        isResizable(): Promise<boolean>;
        isMaximizable(): Promise<boolean>;
        isMinimizable(): Promise<boolean>;
        isClosable(): Promise<boolean>;
        isVisible(): Promise<boolean>;
        isEnabled(): Promise<boolean>;
        isAlwaysOnTop(): Promise<boolean>;
        title(): Promise<string>;
        theme(): Promise<Theme | null>;
        center(): Promise<void>;
        maximize(): Promise<void>;
        unmaximize(): Promise<void>;
        toggleMaximize(): Promise<void>;
        minimize(): Promise<void>;
        unminimize(): Promise<void>;
        show(): Promise<void>;
        hide(): Promise<void>;
        close(): Promise<void>;
        destroy(): Promise<void>;
        setFocus(): Promise<void>;
        startDragging(): Promise<void>;
        requestUserAttention(type: UserAttentionType | null): Promise<void>;
        setResizable(resizable: boolean): Promise<void>;
        setEnabled(enabled: boolean): Promise<void>;
        setMaximizable(maximizable: boolean): Promise<void>;
        setMinimizable(minimizable: boolean): Promise<void>;
        setClosable(closable: boolean): Promise<void>;
        setTitle(title: string): Promise<void>;
        setDecorations(decorations: boolean): Promise<void>;
        setShadow(enable: boolean): Promise<void>;
        setEffects(effects: Effects): Promise<void>;
        clearEffects(): Promise<void>;
        setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
        setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>;
        setContentProtected(protected_: boolean): Promise<void>;
        setSize(size: SizeLike): Promise<void>;
        setMinSize(size: SizeLike | null | undefined): Promise<void>;
        setMaxSize(size: SizeLike | null | undefined): Promise<void>;
        setSizeConstraints(constraints: WindowSizeConstraints | null | undefined): Promise<void>;
        setPosition(position: PositionLike): Promise<void>;
        setFullscreen(fullscreen: boolean): Promise<void>;
        setIcon(icon: IconValue): Promise<void>;
        setSkipTaskbar(skip: boolean): Promise<void>;
        setCursorGrab(grab: boolean): Promise<void>;
        setCursorVisible(visible: boolean): Promise<void>;
        setCursorIcon(icon: CursorIcon): Promise<void>;
        setBackgroundColor(color: Color): Promise<void>;
        setCursorPosition(position: PositionLike): Promise<void>;
        setIgnoreCursorEvents(ignore: boolean): Promise<void>;
        startResizeDragging(direction: ResizeDirection): Promise<void>;
        setBadgeCount(count?: number): Promise<void>;
        setBadgeLabel(label?: string): Promise<void>;
        setOverlayIcon(icon?: IconValue): Promise<void>;
        setProgressBar(state: ProgressBarState): Promise<void>;
        setVisibleOnAllWorkspaces(visible: boolean): Promise<void>;
        setTitleBarStyle(style: "visible" | "transparent" | "overlay"): Promise<void>;
        setTheme(theme?: Theme | null): Promise<void>;
        onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn>;
        onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn>;
        /** The window is destroyed after the handler unless it calls preventDefault(). */
        onCloseRequested(
            handler: (event: CloseRequestedEvent) => void | Promise<void>,
        ): Promise<UnlistenFn>;
        onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn>;
        onScaleChanged(handler: EventCallback<ScaleFactorChanged>): Promise<UnlistenFn>;
        onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn>;
    }

    interface WindowConstructor {
        new (label: string, options?: WindowOptions): Window;
        getCurrent(): Window;
        getAll(): Promise<Window[]>;
        getByLabel(label: string): Promise<Window | null>;
        getFocusedWindow(): Promise<Window | null>;
    }

    interface WindowNamespace {
        readonly CloseRequestedEvent: CloseRequestedEventConstructor;
        readonly Effect: EffectEnum;
        readonly EffectState: EffectStateEnum;
        readonly LogicalPosition: LogicalPositionConstructor;
        readonly LogicalSize: LogicalSizeConstructor;
        readonly PhysicalPosition: PhysicalPositionConstructor;
        readonly PhysicalSize: PhysicalSizeConstructor;
        readonly ProgressBarStatus: ProgressBarStatusEnum;
        readonly UserAttentionType: UserAttentionTypeEnum;
        readonly Window: WindowConstructor;
        availableMonitors(): Promise<Monitor[]>;
        currentMonitor(): Promise<Monitor | null>;
        cursorPosition(): Promise<PhysicalPosition>;
        getAllWindows(): Promise<Window[]>;
        getCurrentWindow(): Window;
        monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
        primaryMonitor(): Promise<Monitor | null>;
    }

    // ---------------------------------------------------------------- webview

    interface WebviewOptions {
        skip?: boolean;
        [option: string]: unknown;
    }

    interface Webview extends EventSource {
        window: Window;
        position(): Promise<PhysicalPosition>;
        size(): Promise<PhysicalSize>;
        close(): Promise<void>;
        hide(): Promise<void>;
        show(): Promise<void>;
        setFocus(): Promise<void>;
        setSize(size: SizeLike): Promise<void>;
        setPosition(position: PositionLike): Promise<void>;
        setZoom(scaleFactor: number): Promise<void>;
        reparent(window: Window | WebviewWindow | string): Promise<void>;
        clearAllBrowsingData(): Promise<void>;
        setBackgroundColor(color: Color): Promise<void>;
    }

    interface WebviewConstructor {
        new (window: Window, label: string, options?: WebviewOptions): Webview;
        getCurrent(): Webview;
        getAll(): Promise<Webview[]>;
        getByLabel(label: string): Promise<Webview | null>;
    }

    interface WebviewNamespace {
        readonly Webview: WebviewConstructor;
        getAllWebviews(): Promise<Webview[]>;
        getCurrentWebview(): Webview;
    }

    /** A window's members first, then the web view's members that the window lacks. */
    interface WebviewWindow extends Window, Omit<Webview, keyof Window | "window"> {}

    interface WebviewWindowConstructor {
        new (label: string, options?: WindowOptions): WebviewWindow;
        getCurrent(): WebviewWindow;
        getAll(): Promise<WebviewWindow[]>;
        getByLabel(label: string): Promise<WebviewWindow | null>;
    }

    interface WebviewWindowNamespace {
        readonly WebviewWindow: WebviewWindowConstructor;
        getAllWebviewWindows(): Promise<WebviewWindow[]>;
        getCurrentWebviewWindow(): WebviewWindow;
    }

    // ---------------------------------------------------------------- mocks

    /** Every mock throws a TypeError inside the client, whose internal members are read-only. */
    interface Mocks {
        clearMocks(): void;
        mockConvertFileSrc(osName: string): void;
        mockIPC(handler: (cmd: string, payload: unknown) => unknown): void;
        mockWindows(current: string, ...additionalWindows: string[]): void;
    }

    // ---------------------------------------------------------------- log

    interface LogOptions {
        file?: string;
        line?: number;
        keyValues?: Record<string, string | undefined>;
    }

    /** Trace 1, Debug 2, Info 3, Warn 4, Error 5. */
    type LogLevel = 1 | 2 | 3 | 4 | 5;

    interface LogRecord {
        level: LogLevel;
        message: string;
    }

    interface Log {
        attachConsole(): Promise<UnlistenFn>;
        attachLogger(callback: (record: LogRecord) => void): Promise<UnlistenFn>;
        debug(message: string, options?: LogOptions): Promise<void>;
        error(message: string, options?: LogOptions): Promise<void>;
        info(message: string, options?: LogOptions): Promise<void>;
        trace(message: string, options?: LogOptions): Promise<void>;
        warn(message: string, options?: LogOptions): Promise<void>;
    }

    // ---------------------------------------------------------------- shell

    interface EventEmitter {
        addListener(event: string, listener: (...args: any[]) => void): this;
        removeListener(event: string, listener: (...args: any[]) => void): this;
        on(event: string, listener: (...args: any[]) => void): this;
        once(event: string, listener: (...args: any[]) => void): this;
        off(event: string, listener: (...args: any[]) => void): this;
        removeAllListeners(event?: string): this;
        emit(event: string, ...args: any[]): boolean;
        listenerCount(event: string): number;
        prependListener(event: string, listener: (...args: any[]) => void): this;
        prependOnceListener(event: string, listener: (...args: any[]) => void): this;
    }

    interface EventEmitterConstructor {
        new (): EventEmitter;
    }

    interface SpawnOptions {
        cwd?: string;
        env?: Record<string, string>;
        encoding?: string;
        sidecar?: boolean;
    }

    interface ChildProcess {
        code: number | null;
        signal: number | null;
        stdout: string;
        stderr: string;
    }

    interface Child {
        pid: number;
        write(data: string | Uint8Array | number[]): Promise<void>;
        kill(): Promise<void>;
    }

    interface ChildConstructor {
        new (pid: number): Child;
    }

    /** Emits "close" with { code, signal } and "error"; stdout and stderr emit "data". */
    interface Command extends EventEmitter {
        readonly stdout: EventEmitter;
        readonly stderr: EventEmitter;
        spawn(): Promise<Child>;
        execute(): Promise<ChildProcess>;
    }

    interface CommandConstructor {
        new (program: string, args?: string | string[], options?: SpawnOptions): Command;
        create(program: string, args?: string | string[], options?: SpawnOptions): Command;
        sidecar(program: string, args?: string | string[], options?: SpawnOptions): Command;
    }

    interface Shell {
        readonly Child: ChildConstructor;
        readonly Command: CommandConstructor;
        readonly EventEmitter: EventEmitterConstructor;
        open(path: string, openWith?: string): Promise<void>;
    }

    // ---------------------------------------------------------------- the object

    interface Bridge {
        app: App;
        core: Core;
        dpi: Dpi;
        event: EventNamespace;
        image: ImageNamespace;
        menu: MenuNamespace;
        mocks: Mocks;
        path: Path;
        tray: Tray;
        webview: WebviewNamespace;
        webviewWindow: WebviewWindowNamespace;
        window: WindowNamespace;
        /** Added by the log group's script. */
        readonly log: Log;
        /** Added by the shell group's script. */
        readonly shell: Shell;
    }

    interface Internals {
        readonly plugins: { readonly path: { readonly sep: string; readonly delimiter: string } };
        readonly metadata: {
            readonly currentWindow: { readonly label: string };
            readonly currentWebview: { readonly label: string };
        };
        invoke<T>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
        transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number;
        convertFileSrc(filePath: string, protocol?: string): string;
    }
}

interface Window {
    /** The global API object. */
    __BRIDGE__: BridgeApi.Bridge;
    /** The internal side of the bridge; page code normally uses __BRIDGE__.core instead. */
    readonly __BRIDGE_INTERNALS__: BridgeApi.Internals;
    readonly isBridge: true;
}

declare var __BRIDGE__: BridgeApi.Bridge;
declare var __BRIDGE_PLUGIN_LOG__: BridgeApi.Log;
declare var __BRIDGE_PLUGIN_SHELL__: BridgeApi.Shell;
