#include "platform/gtk/gtk_keystroke.h"

namespace veltrum::platform::gtk {
namespace {

// One key event for `widget`, as the window system would deliver it.
void send_key(GtkWidget* widget, GdkEventType type, guint keyval, GdkModifierType state,
              bool modifier, guint32 time) {
    GdkWindow* window = gtk_widget_get_realized(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (!window) {
        return;
    }
    GdkDisplay* display = gdk_window_get_display(window);
    guint16 keycode = 0;
    guint8 group = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
        group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);

    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = time;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    event->key.group = group;
    event->key.is_modifier = modifier ? 1 : 0;
    event->key.length = 0;
    event->key.string = g_strdup("");
    GdkSeat* seat = gdk_display_get_default_seat(display);
    if (GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr) {
        gdk_event_set_device(event, keyboard);
    }
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

}  // namespace

void send_control_keystroke(GtkWidget* widget, guint keyval) {
    if (!widget || !gtk_widget_get_realized(widget)) {
        return;
    }
    // The item was chosen by a click or a key: its time orders the keystroke after it.
    guint32 time = gtk_get_current_event_time();
    // Hold the widget: a handler of the keys may destroy it.
    g_object_ref(widget);
    send_key(widget, GDK_KEY_PRESS, GDK_KEY_Control_L, static_cast<GdkModifierType>(0), true, time);
    send_key(widget, GDK_KEY_PRESS, keyval, GDK_CONTROL_MASK, false, time);
    send_key(widget, GDK_KEY_RELEASE, keyval, GDK_CONTROL_MASK, false, time);
    send_key(widget, GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK, true, time);
    g_object_unref(widget);
}

}  // namespace veltrum::platform::gtk
