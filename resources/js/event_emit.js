// Evaluated by the native side for one emit in one page: hands the event data and the ids of
// the listeners that the emit reaches, in registration order, to the delivery function.
(function () {
    const deliver = window[__VELTRUM_VALUE_event_function_name__];
    if (typeof deliver === "function") {
        deliver({ event: __VELTRUM_VALUE_event__, payload: __VELTRUM_RAW_payload__ }, __VELTRUM_RAW_ids__);
    }
})();
