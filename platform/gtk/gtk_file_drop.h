#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace veltrum::platform::gtk {

// Takes drags of files from other programs away from the web engine and reports them as
// FileDrag notifications. Its signal handlers run before the engine's own: a drag that comes
// from another program and offers text/uri-list is answered here and the engine never sees
// it (so the page gets no HTML drag events and no dropped file is opened); every other drag,
// those that start in the page included, goes on to the engine unchanged.
class FileDropTarget {
public:
    using Report = std::function<void(const FileDrag&)>;

    // `widget` is the web view's widget; `report` is called on the main thread.
    FileDropTarget(GtkWidget* widget, Report report);
    ~FileDropTarget();

    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // Disconnects from the widget (before it goes).
    void stop();

private:
    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time,
                              gpointer self);
    static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                        guint time, gpointer self);
    static gboolean on_leave_idle(gpointer self);

    bool is_file_drag(GdkDragContext* context) const;
    void position(gint x, gint y);
    void send(FileDrag::Kind kind);
    void finish_drop(guint time);
    void reset();

    GtkWidget* m_widget;
    Report m_report;
    GdkAtom m_uri_list;

    // The drag in progress, if it is ours.
    GdkDragContext* m_context = nullptr;
    bool m_entered = false;       // the files are known and enter was reported
    bool m_drop_waiting = false;  // dropped before the files were known
    guint m_drop_time = 0;
    guint m_leave_idle = 0;  // a leave not yet reported (a drop may still follow)
    std::vector<std::string> m_paths;
    int32_t m_x = 0;
    int32_t m_y = 0;
};

}  // namespace veltrum::platform::gtk
