// The bare toolkit doing what the menu benchmark times in the client, with none of our code:
//
//   bare_menu build N SAMPLES   builds a menu bar whose one submenu holds N labelled items, in a
//                               shown window, SAMPLES times, alternating two bars as the client
//                               does when a page swaps its window menu; prints the median time
//                               of one build in milliseconds ("build <ms>").
//   bare_menu accel             shows a window titled "bare menu" whose menu bar holds an item
//                               with the accelerator Ctrl+Shift+K; prints "ready" once it is on
//                               screen and "activated <ms since the epoch>" on every choice.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

GtkWidget* make_bar(int items) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* top = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* menu = gtk_menu_new();
    for (int i = 0; i < items; ++i) {
        std::string text = "Item " + std::to_string(i);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_mnemonic(text.c_str()));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    gtk_widget_show_all(bar);
    return bar;
}

int build(int items, int samples) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_widget_show_all(window);
    GtkWidget* shown = nullptr;
    std::vector<double> times;
    for (int s = 0; s < samples; ++s) {
        auto start = std::chrono::steady_clock::now();
        GtkWidget* bar = make_bar(items);
        if (shown) {
            gtk_widget_destroy(shown);
        }
        gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
        shown = bar;
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("build %.3f\n", times[times.size() / 2]);
    return 0;
}

void on_activate(GtkMenuItem*, gpointer) {
    std::printf("activated %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    std::fflush(stdout);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
    return FALSE;
}

int accel() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare menu");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkAccelGroup* group = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), group);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_menu_bar_new();
    GtkWidget* top = gtk_menu_item_new_with_mnemonic("_File");
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), group);
    GtkWidget* item = gtk_menu_item_new_with_label("Act");
    gtk_widget_add_accelerator(item, "activate", group, GDK_KEY_k,
                               static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                               GTK_ACCEL_VISIBLE);
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_entry_new(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
        return build(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])));
    }
    if (argc == 2 && std::strcmp(argv[1], "accel") == 0) {
        return accel();
    }
    std::fprintf(stderr, "usage: bare_menu build N SAMPLES | bare_menu accel\n");
    return 2;
}
