// The tray icon through the XEmbed system-tray protocol (GtkStatusIcon): of the two ways a
// Linux desktop shows tray icons it is the one that reports a left click to the program; the
// StatusNotifierItem hosts bridge it (xembedsniproxy, the AppIndicator extension).
#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "app/log.hpp"
#include "platform/tray.hpp"

// GtkStatusIcon is deprecated in GTK3 in favour of desktop-specific mechanisms, none of which
// gives a left click on every desktop; it is still part of GTK3 and works.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace platform {

namespace {

const char* resource_path(TrayPicture picture) {
    return picture == TrayPicture::Recording ? "/wortfang/tray/recording.png" : "/wortfang/tray/idle.png";
}

class GtkTray final : public Tray {
public:
    GtkTray(TrayConfig config, GdkPixbuf* idle, GdkPixbuf* recording, GtkWidget* menu)
        : config_(std::move(config)), idle_(idle), recording_(recording), menu_(menu) {
        icon_ = gtk_status_icon_new_from_pixbuf(config_.picture == TrayPicture::Recording ? recording_ : idle_);
        gtk_status_icon_set_name(icon_, config_.id.c_str());
        gtk_status_icon_set_title(icon_, config_.tooltip.c_str());
        gtk_status_icon_set_tooltip_text(icon_, config_.tooltip.c_str());
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_press), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_release), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
        g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded), this);
        // A host answers within moments of the icon's creation; without one the program runs
        // on and a second start is the way back to its window.
        host_check_ = g_timeout_add_seconds(5, on_host_check, this);
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
        for (GList* at = items; at; at = at->next) {
            if (!GTK_IS_SEPARATOR_MENU_ITEM(at->data)) g_signal_connect(at->data, "activate", G_CALLBACK(on_item), this);
        }
        g_list_free(items);
    }

    ~GtkTray() override {
        if (host_check_) g_source_remove(host_check_);
        g_signal_handlers_disconnect_by_data(icon_, this);
        gtk_status_icon_set_visible(icon_, FALSE);
        g_object_unref(icon_);
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        g_object_unref(idle_);
        g_object_unref(recording_);
    }

    void set_picture(TrayPicture picture) override {
        gtk_status_icon_set_from_pixbuf(icon_, picture == TrayPicture::Recording ? recording_ : idle_);
    }

    void set_tooltip(std::string_view text) override {
        const std::string owned(text);
        gtk_status_icon_set_tooltip_text(icon_, owned.c_str());
        gtk_status_icon_set_title(icon_, owned.c_str());
    }

    bool shown() const override { return gtk_status_icon_is_embedded(icon_); }

private:
    // GtkStatusIcon would act on the left button's press ("activate"); the icon acts at its
    // release, so the press is taken here and the release does the work.
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer) {
        return event->button == 1 && event->type == GDK_BUTTON_PRESS;
    }

    static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        if (event->button != 1) return FALSE;
        auto* tray = static_cast<GtkTray*>(self);
        if (tray->config_.on_left_click) tray->config_.on_left_click();
        return TRUE;
    }

    static void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
    }

    static void on_item(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "wortfang-id"));
        if (id && tray->config_.on_menu_item) tray->config_.on_menu_item(id);
    }

    static void on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer) {
        app::log::console(gtk_status_icon_is_embedded(icon) ? "[TRAY] Symbol im Infobereich"
                                                            : "[TRAY] Infobereich weg, Symbol wartet auf einen neuen");
    }

    static gboolean on_host_check(gpointer self) {
        auto* tray = static_cast<GtkTray*>(self);
        tray->host_check_ = 0;
        if (!tray->shown()) {
            app::log::warn("wortfang::tray",
                           "[TRAY] Kein Infobereich auf diesem Desktop: das Symbol erscheint, sobald einer startet; "
                           "bis dahin holt ein zweiter Start das Fenster");
        }
        return G_SOURCE_REMOVE;
    }

    TrayConfig config_;
    GdkPixbuf* idle_;
    GdkPixbuf* recording_;
    GtkWidget* menu_;
    GtkStatusIcon* icon_ = nullptr;
    guint host_check_ = 0;
};

app::Result<GdkPixbuf*> load_picture(TrayPicture picture) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(resource_path(picture), &error);
    if (!pixbuf) {
        std::string message = std::string("Tray-Bild nicht ladbar: ") + resource_path(picture) + ": " +
                              (error ? error->message : "unbekannt");
        g_clear_error(&error);
        return app::fail(message);
    }
    return pixbuf;
}

GtkWidget* build_menu(const std::vector<TrayMenuItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const auto& item : items) {
        GtkWidget* entry = nullptr;
        if (item.id.empty()) {
            entry = gtk_separator_menu_item_new();
        } else {
            // A plain label: no mnemonic, so no underscore turns into an accelerator.
            entry = gtk_menu_item_new_with_label(item.label.c_str());
            g_object_set_data_full(G_OBJECT(entry), "wortfang-id", g_strdup(item.id.c_str()), g_free);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        gtk_widget_show(entry);
    }
    return menu;
}

}  // namespace

app::Result<std::unique_ptr<Tray>> make_tray(TrayConfig config) {
    auto idle = load_picture(TrayPicture::Idle);
    if (!idle) return app::fail(idle.error());
    auto recording = load_picture(TrayPicture::Recording);
    if (!recording) {
        g_object_unref(*idle);
        return app::fail(recording.error());
    }
    GtkWidget* menu = build_menu(config.menu);
    return std::unique_ptr<Tray>(new GtkTray(std::move(config), *idle, *recording, menu));
}

}  // namespace platform
