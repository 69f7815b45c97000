// The event delivery function. The native side calls it with the event data and the ids of the
// listeners that the emit reaches, in registration order; all of them get the same object.
const eventFunctionName = __VELTRUM_VALUE_event_function_name__;
const listenerRegistryName = __VELTRUM_VALUE_listener_registry_name__;

Object.defineProperty(window, eventFunctionName, {
    value: function deliverEvent(eventData, ids) {
        const registry = window[listenerRegistryName];
        const listeners = registry ? registry[eventData.event] : undefined;
        if (!listeners) {
            return;
        }
        // One throwing handler must not keep the event from the others; the first exception
        // is raised after all of them ran.
        let failure = null;
        for (const id of ids) {
            const listener = listeners[id];
            if (!listener || !listener.handler) {
                continue;
            }
            // The record holds the callback function; a callback property name works as well.
            const handler =
                typeof listener.handler === "function"
                    ? listener.handler
                    : window[listener.handler];
            if (typeof handler !== "function") {
                continue;
            }
            eventData.id = id;
            try {
                handler(eventData);
            } catch (error) {
                if (failure === null) {
                    failure = { error };
                }
            }
        }
        if (failure !== null) {
            throw failure.error;
        }
    },
});
