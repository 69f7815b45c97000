// Evaluated by the native side when the page removes a listener.
(function () {
    const registry = window[__VELTRUM_VALUE_listener_registry_name__];
    const eventName = __VELTRUM_VALUE_event__;
    if (registry && eventName in registry) {
        delete registry[eventName][__VELTRUM_VALUE_id__];
    }
})();
