/*
 * Keeps a window as plain data: the constructor turns logical options into a state record in
 * physical pixels, and setters and queries work directly on that record. The life of the window is
 * held apart from it, in m_alive, which destroy() clears once and for good. A close request passes
 * through the window's handler first, while page_close() ends just the web view. FakePlatform
 * makes the windows with its current settings and keeps weak references, so that a test can find
 * them again by label.
 */
#include "tests/fake/fake_window.h"

#include <cmath>

namespace veltrum::fake {
namespace {

// Rounds to the nearest pixel, halves away from zero: 1001 at scale 1.5 is 1501.5 and gives 1502.
uint32_t physical(double logical, double scale) {
    return static_cast<uint32_t>(std::lround(logical * scale));
}

// An absent coordinate becomes 0, the same as an explicit 0.
int32_t physical_coordinate(const std::optional<double>& logical, double scale) {
    return logical ? static_cast<int32_t>(std::lround(*logical * scale)) : 0;
}

}  // namespace

FakeWindow::FakeWindow(const platform::WindowOptions& window, platform::WebViewOptions web_view,
                       platform::WindowHandlers handlers, double scale_factor)
    : options(window),
      m_label(window.label),
      m_web_view(web_view.label, ""),
      m_web_view_options(std::move(web_view)),
      m_handlers(std::move(handlers)) {
    state.title = window.title;
    // 800 x 600 at scale 2 is stored as 1600 x 1200.
    state.inner_size = {physical(window.width, scale_factor),
                        physical(window.height, scale_factor)};
    // There is no frame, so the outer size and position start equal to the inner ones; a test that
    // needs a frame sets them apart.
    state.outer_size = state.inner_size;
    state.inner_position = {physical_coordinate(window.x, scale_factor),
                            physical_coordinate(window.y, scale_factor)};
    state.outer_position = state.inner_position;
    m_web_view.bounds.size = state.inner_size;
    state.scale_factor = scale_factor;
    // A hidden window starts unfocused even when its options ask for focus.
    state.focused = window.focus && window.visible;
    state.visible = window.visible;
    state.maximized = window.maximized;
    state.fullscreen = window.fullscreen;
    state.decorated = window.decorations;
    state.resizable = window.resizable;
    state.maximizable = window.maximizable;
    state.minimizable = window.minimizable;
    state.closable = window.closable;
    state.theme = window.theme.value_or(platform::Theme::Light);
}

// state keeps its last values after destroy(), so the m_alive check is what makes a dead window
// answer with nothing.
std::string FakeWindow::title() const {
    return m_alive ? state.title : std::string();
}
platform::PhysicalSize FakeWindow::inner_size() const {
    return m_alive ? state.inner_size : platform::PhysicalSize{};
}
platform::PhysicalSize FakeWindow::outer_size() const {
    return m_alive ? state.outer_size : platform::PhysicalSize{};
}
platform::PhysicalPosition FakeWindow::inner_position() const {
    return m_alive ? state.inner_position : platform::PhysicalPosition{};
}
platform::PhysicalPosition FakeWindow::outer_position() const {
    return m_alive ? state.outer_position : platform::PhysicalPosition{};
}
double FakeWindow::scale_factor() const {
    return m_alive ? state.scale_factor : 0.0;
}
bool FakeWindow::is_focused() const {
    return m_alive && state.focused;
}
bool FakeWindow::is_visible() const {
    return m_alive && state.visible;
}
bool FakeWindow::is_maximized() const {
    return m_alive && state.maximized;
}
bool FakeWindow::is_minimized() const {
    return m_alive && state.minimized;
}
bool FakeWindow::is_fullscreen() const {
    return m_alive && state.fullscreen;
}
bool FakeWindow::is_decorated() const {
    return m_alive && state.decorated;
}
bool FakeWindow::is_resizable() const {
    return m_alive && state.resizable;
}
bool FakeWindow::is_maximizable() const {
    return m_alive && state.maximizable;
}
bool FakeWindow::is_minimizable() const {
    return m_alive && state.minimizable;
}
bool FakeWindow::is_closable() const {
    return m_alive && state.closable;
}
bool FakeWindow::is_enabled() const {
    return m_alive && state.enabled;
}
platform::Theme FakeWindow::theme() const {
    return state.theme;
}

void FakeWindow::set_title(const std::string& title) {
    if (m_alive) {
        state.title = title;
    }
}

// Counts each call on a live window, even when it is already maximized, so a test can tell a
// repeated request from none.
void FakeWindow::maximize() {
    if (m_alive) {
        state.maximized = true;
        ++maximize_requests;
    }
}

void FakeWindow::unmaximize() {
    if (m_alive) {
        state.maximized = false;
        ++maximize_requests;
    }
}

void FakeWindow::close() {
    if (!m_alive) {
        return;
    }
    // A handler that answers false leaves the window alive, and a later close() asks it again.
    if (!m_handlers.close_requested || m_handlers.close_requested()) {
        destroy();
    }
}

void FakeWindow::destroy() {
    if (!m_alive) {
        return;
    }
    // Cleared before the handler runs, so a destroy() or close() made from inside it returns at
    // once and destroyed_calls stays at 1.
    m_alive = false;
    m_web_view.kill();
    ++destroyed_calls;
    if (m_handlers.destroyed) {
        m_handlers.destroyed();
    }
}

// Leaves m_alive untouched, so the window still answers from state until it is closed or destroyed
// itself.
void FakeWindow::page_close() {
    if (!m_web_view.alive()) {
        return;
    }
    m_web_view.kill();
    if (m_web_view_options.handlers.close_requested) {
        m_web_view_options.handlers.close_requested();
    }
}

FakePlatform::FakePlatform() {
    fake_system->folders[platform::KnownFolder::LocalData] = "/home/user/.local/share";
}

platform::CreatedWindow FakePlatform::create_window(const platform::WindowOptions& window,
                                                    platform::WebViewOptions web_view,
                                                    platform::WindowHandlers handlers) {
    // Checked before anything is made, so a failure adds nothing to created. The error stays set
    // and fails later calls too, until the test resets it.
    if (create_error) {
        return {nullptr, *create_error};
    }
    auto made = std::make_shared<FakeWindow>(window, std::move(web_view), std::move(handlers),
                                             scale_factor);
    made->fake_web_view().confirm_later = confirm_scripts_later;
    created.push_back(made);
    return {made, {}};
}

// Skips windows nobody holds any more. With duplicate labels the earliest one still held wins,
// even if it has been destroyed.
std::shared_ptr<FakeWindow> FakePlatform::window(const std::string& label) const {
    for (const auto& weak : created) {
        auto window = weak.lock();
        if (window && window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace veltrum::fake
