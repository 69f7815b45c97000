// Evaluated by the native side when the page registers a listener: writes the listener record
// into the page's registry. The event name and the id are property names of the registry.
(function () {
    const registryName = __VELTRUM_VALUE_listener_registry_name__;
    const eventName = __VELTRUM_VALUE_event__;
    if (!(registryName in window)) {
        Object.defineProperty(window, registryName, { value: Object.create(null) });
    }
    const registry = window[registryName];
    if (!(eventName in registry)) {
        Object.defineProperty(registry, eventName, { value: Object.create(null) });
    }
    Object.defineProperty(registry[eventName], __VELTRUM_VALUE_id__, {
        value: { target: __VELTRUM_VALUE_target__, handler: window[__VELTRUM_VALUE_handler__] },
        configurable: true,
    });
})();
