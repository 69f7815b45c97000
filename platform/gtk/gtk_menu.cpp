#include "platform/gtk/gtk_menu.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gtk/gtk_keystroke.h"

namespace veltrum::platform::gtk {
namespace {

// "&" marks the mnemonic here, "_" in GTK; "&&" is a literal "&".
std::string mnemonic_text(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                result += '&';
                ++i;
            } else {
                result += '_';
            }
        } else if (c == '_') {
            result += "__";
        } else {
            result += c;
        }
    }
    return result;
}

GdkModifierType gdk_modifiers(uint8_t modifiers) {
    int mask = 0;
    if (modifiers & kModShift) {
        mask |= GDK_SHIFT_MASK;
    }
    if (modifiers & kModCtrl) {
        mask |= GDK_CONTROL_MASK;
    }
    if (modifiers & kModAlt) {
        mask |= GDK_MOD1_MASK;
    }
    if (modifiers & kModSuper) {
        mask |= GDK_SUPER_MASK;
    }
    return static_cast<GdkModifierType>(mask);
}

// The side of the square box a menu shows an icon in, in logical pixels.
constexpr int kIconBox = 16;

// The image scaled into the icon box, aspect kept, neither side past the box (`scale` device
// pixels to the logical pixel), or null for an empty image. The command layer bounds the
// image's own size.
cairo_surface_t* icon_surface(const MenuImage& image, int scale) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return nullptr;
    }
    auto* copy = static_cast<guchar*>(g_memdup2(image.rgba.data(), image.rgba.size()));
    GdkPixbuf* full = gdk_pixbuf_new_from_data(
        copy, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4),
        [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr);
    const int box = kIconBox * std::max(1, scale);
    const double factor =
        std::min(static_cast<double>(box) / image.width, static_cast<double>(box) / image.height);
    const int width = std::clamp(static_cast<int>(std::lround(image.width * factor)), 1, box);
    const int height = std::clamp(static_cast<int>(std::lround(image.height * factor)), 1, box);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, width, height, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    if (!scaled) {
        return nullptr;
    }
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(scaled, scale, nullptr);
    g_object_unref(scaled);
    return surface;
}

// The predefined actions the window carries out itself.
void run_predefined(PredefinedAction action, const MenuNode& node, GtkWindow* window) {
    // The editing items press their keys on the focused widget, so that a page which handles
    // Ctrl+C itself (a rich editor, a grid) sees the keystroke and does its own copy; where the
    // page leaves the key alone the engine copies, as for the user's own Ctrl+C.
    GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
    switch (action) {
        case PredefinedAction::Copy:
            send_control_keystroke(focus, GDK_KEY_c);
            break;
        case PredefinedAction::Cut:
            send_control_keystroke(focus, GDK_KEY_x);
            break;
        case PredefinedAction::Paste:
            send_control_keystroke(focus, GDK_KEY_v);
            break;
        case PredefinedAction::SelectAll:
            send_control_keystroke(focus, GDK_KEY_a);
            break;
        case PredefinedAction::Minimize:
            if (window) {
                gtk_window_iconify(window);
            }
            break;
        case PredefinedAction::Maximize:
            if (window) {
                gtk_window_maximize(window);
            }
            break;
        case PredefinedAction::Hide:
            if (window) {
                gtk_widget_hide(GTK_WIDGET(window));
            }
            break;
        case PredefinedAction::About: {
            const auto& about = node.about();
            if (!about) {
                break;
            }
            // The members were cut to their bounds when the item was made.
            std::string text = about_text(*about);
            // A modal dialog that does not block: the event loop keeps running under it.
            GtkWidget* dialog =
                gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                       GTK_BUTTONS_OK, "%s", text.c_str());
            std::string title = "About " + about->name.value_or("");
            gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
            gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
            // The text can be selected and copied (Tab to it, then Ctrl+C), as the version is
            // what users are asked for; the OK button keeps the focus, so Return closes.
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
            GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
            for (GList* each = labels; each; each = each->next) {
                if (GTK_IS_LABEL(each->data)) {
                    gtk_label_set_selectable(GTK_LABEL(each->data), TRUE);
                }
            }
            g_list_free(labels);
            gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
            g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
            gtk_widget_show(dialog);
            if (GtkWidget* ok =
                    gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) {
                gtk_widget_grab_focus(ok);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

// One item of a shown menu: its widget, kept in step with its node.
class MenuItemView final : public MenuObserver {
public:
    MenuItemView(std::shared_ptr<MenuNode> node, std::shared_ptr<MenuContext> context,
                 std::size_t level)
        : m_node(std::move(node)), m_context(std::move(context)) {
        ++m_context->shown;
        bool separator = m_node->kind() == MenuKind::Predefined &&
                         m_node->action() == PredefinedAction::Separator;
        if (separator) {
            m_item = gtk_separator_menu_item_new();
        } else {
            m_item =
                m_node->kind() == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            m_image = gtk_image_new();
            m_label = gtk_accel_label_new("");
            gtk_label_set_use_underline(GTK_LABEL(m_label), TRUE);
            gtk_label_set_xalign(GTK_LABEL(m_label), 0.0f);
            gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(m_label), m_item);
            gtk_box_pack_start(GTK_BOX(box), m_image, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(box), m_label, TRUE, TRUE, 0);
            gtk_container_add(GTK_CONTAINER(m_item), box);
            gtk_widget_show(box);
            gtk_widget_show(m_label);
            if (m_node->kind() == MenuKind::Submenu) {
                GtkWidget* submenu = gtk_menu_new();
                if (m_context->accel_group) {
                    gtk_menu_set_accel_group(GTK_MENU(submenu), m_context->accel_group);
                }
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(m_item), submenu);
                // Past the depth bound the submenu stays empty; the command layer refuses such
                // menus, so only a change after they were shown gets here.
                if (level < kMaxMenuDepth) {
                    m_submenu = std::make_unique<MenuShellView>(m_node, GTK_MENU_SHELL(submenu),
                                                                m_context, level + 1);
                }
            } else {
                g_signal_connect(m_item, "activate", G_CALLBACK(on_activate), this);
            }
        }
        g_object_ref_sink(m_item);
        gtk_widget_show(m_item);
        update();
        m_node->add_observer(this);
    }

    ~MenuItemView() override {
        m_node->remove_observer(this);
        m_submenu.reset();
        g_signal_handlers_disconnect_by_data(m_item, this);
        gtk_widget_destroy(m_item);
        g_object_unref(m_item);
        --m_context->shown;
    }

    MenuItemView(const MenuItemView&) = delete;
    MenuItemView& operator=(const MenuItemView&) = delete;

    GtkWidget* widget() const { return m_item; }
    const MenuNode* node() const { return m_node.get(); }

    void node_changed(const MenuNode&) override { update(); }
    void children_changed(const MenuNode&) override {}

private:
    void update() {
        m_updating = true;
        gtk_widget_set_sensitive(m_item, m_node->enabled());
        if (m_label) {
            gtk_label_set_text_with_mnemonic(GTK_LABEL(m_label),
                                             mnemonic_text(m_node->text()).c_str());
            update_accelerator();
            update_icon();
        }
        if (GTK_IS_CHECK_MENU_ITEM(m_item)) {
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(m_item), m_node->checked());
        }
        m_updating = false;
    }

    void update_accelerator() {
        const auto& accelerator = m_node->accelerator();
        guint key = accelerator ? gdk_keyval_from_name(accelerator->keysym.c_str()) : 0;
        GdkModifierType mods = gdk_modifiers(accelerator ? accelerator->modifiers : 0);
        if (key == m_key && mods == m_mods) {
            return;
        }
        if (m_key != 0 && m_context->accel_group) {
            gtk_widget_remove_accelerator(m_item, m_context->accel_group, m_key, m_mods);
        }
        m_key = key == GDK_KEY_VoidSymbol ? 0 : key;
        m_mods = mods;
        if (m_key != 0 && m_context->accel_group) {
            gtk_widget_add_accelerator(m_item, "activate", m_context->accel_group, m_key, m_mods,
                                       GTK_ACCEL_VISIBLE);
        }
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(m_label), m_key, m_mods);
    }

    void update_icon() {
        const auto& icon = m_node->icon();
        if (!icon) {
            gtk_image_clear(GTK_IMAGE(m_image));
            gtk_widget_hide(m_image);
            return;
        }
        if (const auto* name = std::get_if<std::string>(&*icon)) {
            gtk_image_set_from_icon_name(GTK_IMAGE(m_image), name->c_str(), GTK_ICON_SIZE_MENU);
        } else if (cairo_surface_t* surface = icon_surface(std::get<MenuImage>(*icon),
                                                           gtk_widget_get_scale_factor(m_image))) {
            gtk_image_set_from_surface(GTK_IMAGE(m_image), surface);
            cairo_surface_destroy(surface);
        }
        gtk_widget_show(m_image);
    }

    static void on_activate(GtkMenuItem*, gpointer data) {
        auto* self = static_cast<MenuItemView*>(data);
        if (self->m_updating) {
            return;
        }
        // The view may go while the choice is handled (the page rebuilds its menu); keep the
        // node and the context.
        auto node = self->m_node;
        auto context = self->m_context;
        if (node->kind() == MenuKind::Predefined) {
            PredefinedAction action = node->action();
            if (action != PredefinedAction::CloseWindow && action != PredefinedAction::Quit) {
                run_predefined(action, *node, context->window);
                return;
            }
        }
        if (context->on_activate) {
            context->on_activate(node, context->window_label);
        }
    }

    std::shared_ptr<MenuNode> m_node;
    std::shared_ptr<MenuContext> m_context;
    GtkWidget* m_item = nullptr;  // one reference held
    GtkWidget* m_label = nullptr;
    GtkWidget* m_image = nullptr;
    std::unique_ptr<MenuShellView> m_submenu;
    guint m_key = 0;
    GdkModifierType m_mods = static_cast<GdkModifierType>(0);
    bool m_updating = false;
};

MenuShellView::MenuShellView(std::shared_ptr<MenuNode> node, GtkMenuShell* shell,
                             std::shared_ptr<MenuContext> context, std::size_t level)
    : m_node(std::move(node)), m_shell(shell), m_context(std::move(context)), m_level(level) {
    g_object_ref_sink(m_shell);
    rebuild();
    m_node->add_observer(this);
}

MenuShellView::~MenuShellView() {
    m_node->remove_observer(this);
    m_items.clear();
    g_object_unref(m_shell);
}

void MenuShellView::rebuild() {
    const auto& children = m_node->children();
    std::size_t kept = 0;
    while (kept < m_items.size() && kept < children.size() &&
           m_items[kept]->node() == children[kept].get()) {
        ++kept;
    }
    // Items go from the end, so that the ones kept keep their places in the shell.
    while (m_items.size() > kept) {
        m_items.pop_back();
    }
    for (std::size_t i = kept; i < children.size(); ++i) {
        if (m_context->shown >= kMaxShownMenuItems) {
            g_debug("a menu shows only its first %zu items", kMaxShownMenuItems);
            break;
        }
        auto item = std::make_unique<MenuItemView>(children[i], m_context, m_level);
        gtk_menu_shell_append(m_shell, item->widget());
        m_items.push_back(std::move(item));
    }
}

namespace {

// A GtkMenuBar whose minimum width is none (menu_bar_new). Allocated less than its items need,
// it lays them out at their own minimum widths and the window's edge cuts off the rest.
struct BoundedMenuBar {
    GtkMenuBar parent;
};
struct BoundedMenuBarClass {
    GtkMenuBarClass parent_class;
};

G_DEFINE_TYPE(BoundedMenuBar, bounded_menu_bar, GTK_TYPE_MENU_BAR)

void bounded_menu_bar_get_preferred_width(GtkWidget* widget, gint* minimum, gint* natural) {
    GTK_WIDGET_CLASS(bounded_menu_bar_parent_class)->get_preferred_width(widget, minimum, natural);
    *minimum = 0;
}

void bounded_menu_bar_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
    gint minimum = 0;
    gint natural = 0;
    GTK_WIDGET_CLASS(bounded_menu_bar_parent_class)
        ->get_preferred_width(widget, &minimum, &natural);
    GtkAllocation given = *allocation;
    given.width = std::max(given.width, minimum);
    GTK_WIDGET_CLASS(bounded_menu_bar_parent_class)->size_allocate(widget, &given);
}

void bounded_menu_bar_class_init(BoundedMenuBarClass* klass) {
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->get_preferred_width = bounded_menu_bar_get_preferred_width;
    widget_class->size_allocate = bounded_menu_bar_size_allocate;
    gtk_widget_class_set_css_name(widget_class, "menubar");
}

void bounded_menu_bar_init(BoundedMenuBar*) {}

}  // namespace

GtkWidget* menu_bar_new() {
    return GTK_WIDGET(g_object_new(bounded_menu_bar_get_type(), nullptr));
}

namespace {

// How many of the window's last key events a context menu checks the keys it gets against.
constexpr std::size_t kKeysKept = 8;

struct Popup {
    std::unique_ptr<MenuShellView> view;
    GtkWidget* menu = nullptr;
    GtkWidget* page = nullptr;  // the web view; a weak pointer
    // Key events that the window had seen when the menu opened and that the web view may still
    // hand back (MenuTrigger).
    std::vector<MenuTrigger::KeyStamp> page_keys;
};

gboolean free_popup(gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    GtkWidget* menu = popup->menu;
    popup->view.reset();
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    if (popup->page) {
        g_object_remove_weak_pointer(G_OBJECT(popup->page),
                                     reinterpret_cast<gpointer*>(&popup->page));
    }
    delete popup;
    return G_SOURCE_REMOVE;
}

void on_popup_done(GtkMenuShell*, gpointer data) {
    // The chosen item is activated after the menu closes: free the widgets afterwards.
    g_idle_add(free_popup, data);
}

// A key event that the window saw before the menu opened can reach the menu only because the
// web view handed it back: it goes back to the web view, which then knows it is done with it.
// Each is passed back once; every other key is the menu's.
gboolean on_popup_key(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    auto seen =
        std::find(popup->page_keys.begin(), popup->page_keys.end(), MenuTrigger::stamp(event));
    if (!popup->page || seen == popup->page_keys.end()) {
        return FALSE;
    }
    popup->page_keys.erase(seen);
    gtk_widget_event(popup->page, event);
    return TRUE;
}

}  // namespace

MenuTrigger::MenuTrigger(GtkWindow* window, GtkWidget* content)
    : m_window(GTK_WIDGET(window)), m_content(content) {
    // Connected before the widgets' own handlers run, which may stop the event there. The weak
    // pointers clear themselves when a widget is finalized before stop().
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_event), this);
    g_signal_connect(m_window, "key-release-event", G_CALLBACK(on_event), this);
    g_signal_connect(m_window, "button-press-event", G_CALLBACK(on_event), this);
    if (m_content) {
        g_object_add_weak_pointer(G_OBJECT(m_content), reinterpret_cast<gpointer*>(&m_content));
        g_signal_connect(m_content, "button-press-event", G_CALLBACK(on_event), this);
    }
}

MenuTrigger::~MenuTrigger() {
    stop();
}

void MenuTrigger::stop() {
    for (GtkWidget** widget : {&m_window, &m_content}) {
        if (*widget) {
            g_signal_handlers_disconnect_by_data(*widget, this);
            g_object_remove_weak_pointer(G_OBJECT(*widget), reinterpret_cast<gpointer*>(widget));
            *widget = nullptr;
        }
    }
    if (m_event) {
        gdk_event_free(m_event);
        m_event = nullptr;
    }
    m_keys.clear();
}

const GdkEvent* MenuTrigger::fresh_press(gint64 now) const {
    if (!m_event || m_spent || now - m_event_at > kPressFreshness || now < m_event_at) {
        return nullptr;
    }
    return m_event;
}

MenuTrigger::KeyStamp MenuTrigger::stamp(const GdkEvent* event) {
    guint16 keycode = 0;
    gdk_event_get_keycode(event, &keycode);
    return {gdk_event_get_event_type(event), gdk_event_get_time(event), keycode};
}

gboolean MenuTrigger::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<MenuTrigger*>(data);
    GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) {
        // A key the web view handed back passes here a second time.
        KeyStamp key = stamp(event);
        if (std::find(self->m_keys.begin(), self->m_keys.end(), key) == self->m_keys.end()) {
            self->m_keys.push_back(key);
            if (self->m_keys.size() > kKeysKept) {
                self->m_keys.pop_front();
            }
        }
    }
    // Double and triple clicks also arrive as single presses first. Events that another program
    // sent, or that this process made (the editing items' keystrokes, which the web view hands
    // back), are not the user's.
    if ((type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS) && event != self->m_event &&
        !event->any.send_event) {
        if (self->m_event) {
            gdk_event_free(self->m_event);
        }
        self->m_event = gdk_event_copy(event);
        self->m_event_at = g_get_monotonic_time();
        self->m_spent = false;
    }
    return FALSE;
}

std::optional<std::string> popup_context_menu(std::shared_ptr<MenuNode> menu, GtkWindow* window,
                                              GtkWidget* client, std::optional<MenuPosition> at,
                                              double scale, MenuTrigger* trigger,
                                              std::shared_ptr<MenuContext> context) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk_window || !gtk_window_is_active(window)) {
        return std::string("menu error: a context menu opens only while its window is active");
    }
    // The menu takes the pointer and the keyboard: only the user's own press in this window
    // may open it, and each press opens at most one menu.
    const GdkEvent* press = trigger ? trigger->fresh_press(g_get_monotonic_time()) : nullptr;
    if (!press) {
        return std::string(
            "menu error: a context menu opens only in answer to a mouse button or key press in "
            "its window, within 5 seconds of it and once per press");
    }
    trigger->spend_press();

    auto* popup = new Popup;
    popup->menu = gtk_menu_new();
    g_object_ref_sink(popup->menu);
    gtk_menu_attach_to_widget(GTK_MENU(popup->menu), GTK_WIDGET(window), nullptr);
    popup->view = std::make_unique<MenuShellView>(std::move(menu), GTK_MENU_SHELL(popup->menu),
                                                  std::move(context));
    g_signal_connect(popup->menu, "deactivate", G_CALLBACK(on_popup_done), popup);
    // A window that goes takes its open menu down, and the menu's grab with it.
    g_signal_connect_object(window, "destroy", G_CALLBACK(gtk_menu_popdown), popup->menu,
                            G_CONNECT_SWAPPED);
    if (client) {
        popup->page = client;
        g_object_add_weak_pointer(G_OBJECT(popup->page), reinterpret_cast<gpointer*>(&popup->page));
        popup->page_keys.assign(trigger->keys().begin(), trigger->keys().end());
        g_signal_connect(popup->menu, "key-press-event", G_CALLBACK(on_popup_key), popup);
        g_signal_connect(popup->menu, "key-release-event", G_CALLBACK(on_popup_key), popup);
    }

    GdkRectangle rect{0, 0, 1, 1};
    if (at) {
        double x = at->physical ? at->x / scale : at->x;
        double y = at->physical ? at->y / scale : at->y;
        int dx = 0;
        int dy = 0;
        if (client) {
            gtk_widget_translate_coordinates(client, GTK_WIDGET(window), 0, 0, &dx, &dy);
        }
        rect.x = static_cast<int>(std::lround(x)) + dx;
        rect.y = static_cast<int>(std::lround(y)) + dy;
    } else {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer) {
            gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
        }
    }
    gtk_menu_popup_at_rect(GTK_MENU(popup->menu), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, press);
    if (!gtk_widget_get_visible(popup->menu)) {
        // Nothing was shown (no grab could be taken): nothing will close it either.
        g_signal_handlers_disconnect_by_data(popup->menu, popup);
        g_idle_add(free_popup, popup);
        return std::string("menu error: the context menu could not take the pointer and keyboard");
    }
    return std::nullopt;
}

}  // namespace veltrum::platform::gtk
