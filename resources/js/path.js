// The platform's path separator and path-list delimiter, answered without a command.
Object.defineProperty(window.__BRIDGE_INTERNALS__.plugins, "path", {
    value: { sep: __VELTRUM_VALUE_path_separator__, delimiter: __VELTRUM_VALUE_path_delimiter__ },
});
