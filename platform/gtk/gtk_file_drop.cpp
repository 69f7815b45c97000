/*
 * Follows file drags from other programs over one widget and reports them as enter, over, drop and
 * leave. The first motion of a drag requests its files, and their arrival sends the enter that
 * over and drop wait for. A leave is put off to an idle callback, which a further motion or a drop
 * cancels. m_context marks the drag being followed, and the other handlers ignore signals that
 * carry a different one.
 */
#include "platform/gtk/gtk_file_drop.h"

namespace veltrum::platform::gtk {

FileDropTarget::FileDropTarget(GtkWidget* widget, Report report)
    : m_widget(widget),
      m_report(std::move(report)),
      m_uri_list(gdk_atom_intern_static_string("text/uri-list")) {
    // The handlers receive this as a plain pointer, so the object must stay at the same address
    // until stop() disconnects them.
    g_signal_connect(m_widget, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(m_widget, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(m_widget, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDropTarget::~FileDropTarget() {
    stop();
}

// A second call does nothing more, since the first clears the idle id and the widget. The idle
// source has to go too, because it holds a plain pointer to this object.
void FileDropTarget::stop() {
    if (m_leave_idle != 0) {
        g_source_remove(m_leave_idle);
        m_leave_idle = 0;
    }
    if (m_widget != nullptr) {
        g_signal_handlers_disconnect_by_data(m_widget, this);
        m_widget = nullptr;
    }
    m_context = nullptr;
}

bool FileDropTarget::is_file_drag(GdkDragContext* context) const {
    // A drag that starts in this program has a source widget (the engine's own drags from the
    // page among them); one from another program has none.
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;
    }
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == m_uri_list) {
            return true;
        }
    }
    return false;
}

void FileDropTarget::position(gint x, gint y) {
    // Widget coordinates are in logical pixels: at scale 2, x 100 becomes 200 device pixels.
    int scale = gtk_widget_get_scale_factor(m_widget);
    m_x = x * scale;
    m_y = y * scale;
}

void FileDropTarget::send(FileDrag::Kind kind) {
    if (!m_report) {
        return;
    }
    FileDrag drag;
    drag.kind = kind;
    if (kind == FileDrag::Kind::Enter || kind == FileDrag::Kind::Drop) {
        drag.paths = m_paths;
    }
    if (kind != FileDrag::Kind::Leave) {
        drag.x = m_x;
        drag.y = m_y;
    }
    // The report must not destroy this object, as callers go on to use its members.
    m_report(drag);
}

void FileDropTarget::reset() {
    m_context = nullptr;
    m_entered = false;
    m_drop_waiting = false;
    m_paths.clear();
}

gboolean FileDropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->m_context) {
        if (!self->is_file_drag(context)) {
            return FALSE;  // the engine's
        }
        // Clears the paths and flags of an earlier drag, as on_data appends to m_paths.
        self->reset();
        self->m_context = context;
        // The files are asked for at once; enter is reported when they arrive.
        gtk_drag_get_data(widget, context, self->m_uri_list, time);
    }
    if (self->m_leave_idle != 0) {
        // Back inside before the leave was reported: the drag goes on.
        g_source_remove(self->m_leave_idle);
        self->m_leave_idle = 0;
    }
    self->position(x, y);
    // Returning TRUE claims the motion, so the source must be given its status here; copy tells it
    // that a drop is welcome.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (self->m_entered) {
        self->send(FileDrag::Kind::Over);
    }
    return TRUE;
}

void FileDropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                             GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->m_context) {
        return;
    }
    // Keeps later handlers on the widget from taking data that was requested here for their own.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    // A second delivery for the same drag would add the paths twice and repeat the enter.
    if (self->m_entered) {
        return;
    }
    gchar** uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // A URI that names no local file gives null and is skipped, so enter can carry an empty
        // list.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            self->m_paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    self->m_entered = true;
    self->send(FileDrag::Kind::Enter);
    if (self->m_drop_waiting) {
        self->finish_drop(self->m_drop_time);
    }
}

void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->m_context) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // The toolkit also says "leave" right before a drop; only a leave that no drop follows is
    // reported, once the toolkit has handled the event at hand.
    if (self->m_leave_idle == 0 && !self->m_drop_waiting) {
        self->m_leave_idle = g_idle_add(on_leave_idle, self);
    }
}

gboolean FileDropTarget::on_leave_idle(gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    // The source ends with this call, so its id is cleared before anything could try to remove it
    // again.
    self->m_leave_idle = 0;
    // A drag that left before its files arrived was never reported as entered, so it gets no leave
    // either.
    if (self->m_entered) {
        self->send(FileDrag::Kind::Leave);
    }
    self->reset();
    return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    if (context != self->m_context) {
        return FALSE;  // the engine's
    }
    // Left pending, the leave would reset the drag while the drop still waits for its files.
    if (self->m_leave_idle != 0) {
        g_source_remove(self->m_leave_idle);
        self->m_leave_idle = 0;
    }
    self->position(x, y);
    if (!self->m_entered) {
        // The files are on their way; the drop is reported right after enter.
        self->m_drop_waiting = true;
        self->m_drop_time = time;
        return TRUE;
    }
    self->finish_drop(time);
    return TRUE;
}

void FileDropTarget::finish_drop(guint time) {
    // Held in a local because stop() clears m_context, should the report lead to it, and the drag
    // must still be finished.
    GdkDragContext* context = m_context;
    send(FileDrag::Kind::Drop);
    // The arguments say that the drop succeeded and that the source must not delete its data, in
    // keeping with the copy action.
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset();
}

}  // namespace veltrum::platform::gtk
