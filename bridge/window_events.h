#pragma once

// The built-in events of windows and web views: what the platform reports about a window or
// web view, emitted through the event emitter under its fixed name and payload.

#include <memory>
#include <string>

#include "base/json_fwd.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace veltrum::bridge {

class EventEmitter;

// Sets the window's handlers so that resize, move, focus, blur, scale-change, theme-changed
// and destroyed are emitted as window events of `window_label`, and so that a close request
// goes through the event system (EventEmitter::request_close). A destroyed handler already set
// still runs, after the event.
void add_window_events(platform::WindowHandlers& handlers,
                       const std::shared_ptr<EventEmitter>& events,
                       const std::string& window_label);

// Sets the web view's file drag handler so that files dragged in from other programs are
// emitted as drag-enter, drag-over, drag-drop and drag-leave: aimed at the label of the web view
// when its window hosts a web view of its own label (`window_hosts_own_label`, as the main
// window does), else as window events of `window_label`.
void add_drag_events(platform::WebViewHandlers& handlers,
                     const std::shared_ptr<EventEmitter>& events, const std::string& web_view_label,
                     const std::string& window_label, bool window_hosts_own_label);

// The payloads, as the page receives them.
Json size_payload(platform::PhysicalSize size);
Json position_payload(platform::PhysicalPosition position);
Json theme_payload(platform::Theme theme);

}  // namespace veltrum::bridge
