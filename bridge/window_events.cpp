/*
 * Translates platform callbacks into named events with JSON payloads and hands them to the event
 * emitter. The two add functions fill in handler slots; the payload functions build the JSON they
 * send. Handlers own copies of the labels and a shared pointer to the emitter, so they stay valid
 * after the call that set them and keep the emitter alive.
 */
#include "bridge/window_events.h"

#include "bridge/events.h"

namespace veltrum::bridge {

Json size_payload(platform::PhysicalSize size) {
    return Json{{"width", size.width}, {"height", size.height}};
}

Json position_payload(platform::PhysicalPosition position) {
    return Json{{"x", position.x}, {"y", position.y}};
}

Json theme_payload(platform::Theme theme) {
    // Every theme other than Dark is reported as "light".
    return theme == platform::Theme::Dark ? "dark" : "light";
}

void add_window_events(platform::WindowHandlers& handlers,
                       const std::shared_ptr<EventEmitter>& events,
                       const std::string& window_label) {
    auto emit = [events, window_label](std::string_view name, const Json& payload) {
        events->emit_window_event(window_label, name, payload);
    };
    handlers.resized = [emit](platform::PhysicalSize size) {
        emit(builtin_event::kResize, size_payload(size));
    };
    handlers.moved = [emit](platform::PhysicalPosition position) {
        emit(builtin_event::kMove, position_payload(position));
    };
    handlers.focus_changed = [emit](bool focused) {
        // Focus and blur share one platform callback; the null pointer becomes a JSON null
        // payload.
        emit(focused ? builtin_event::kFocus : builtin_event::kBlur, nullptr);
    };
    handlers.scale_changed = [emit](double scale_factor, platform::PhysicalSize size) {
        emit(builtin_event::kScaleChange,
             Json{{"scaleFactor", scale_factor}, {"size", size_payload(size)}});
    };
    handlers.theme_changed = [emit](platform::Theme theme) {
        emit(builtin_event::kThemeChanged, theme_payload(theme));
    };
    // Unlike the others, this handler returns a result to the platform: whatever request_close()
    // answers.
    handlers.close_requested = [events, window_label]() {
        return events->request_close(window_label);
    };
    // The earlier handler is moved into the capture before the slot is overwritten. Calling this
    // function twice therefore chains the two, and the destroyed event goes out twice, while the
    // other slots are simply replaced.
    handlers.destroyed = [emit, then = std::move(handlers.destroyed)]() {
        emit(builtin_event::kDestroyed, nullptr);
        if (then) {
            // The owner may let the window, and with it this handler, go inside the call.
            auto next = then;
            next();
        }
    };
}

void add_drag_events(platform::WebViewHandlers& handlers,
                     const std::shared_ptr<EventEmitter>& events, const std::string& web_view_label,
                     const std::string& window_label, bool window_hosts_own_label) {
    handlers.file_drag = [events, web_view_label, window_label,
                          window_hosts_own_label](const platform::FileDrag& drag) {
        using Kind = platform::FileDrag::Kind;
        // The starting values are those of a leave, which has no paths or position; the other
        // kinds replace both name and payload.
        Json payload = nullptr;
        std::string_view name = builtin_event::kDragLeave;
        Json position = position_payload({drag.x, drag.y});
        switch (drag.kind) {
            case Kind::Enter:
                name = builtin_event::kDragEnter;
                payload = Json{{"paths", drag.paths}, {"position", position}};
                break;
            case Kind::Over:
                name = builtin_event::kDragOver;
                payload = Json{{"position", position}};
                break;
            case Kind::Drop:
                name = builtin_event::kDragDrop;
                payload = Json{{"paths", drag.paths}, {"position", position}};
                break;
            case Kind::Leave:
                break;
        }
        // The choice affects only the target; name and payload are the same on both paths.
        if (window_hosts_own_label) {
            events->emit_to(EventTarget::any_label(web_view_label), name, payload);
        } else {
            events->emit_window_event(window_label, name, payload);
        }
    };
}

}  // namespace veltrum::bridge
