#include "main_window.hpp"

#include "bridge.hpp"
#include "caption.hpp"
#include "elvo/settings.hpp"
#include "files_links.hpp"
#include "frame_edges.hpp"
#include "gobject_ptr.hpp"
#include "navigation_guard.hpp"
#include "page_scheme.hpp"
#include "renderer_fallback.hpp"
#include "save_dialog.hpp"
#include "startup.hpp"
#include "window_fit.hpp"
#include "window_icons.hpp"
#include "window_ops.hpp"

namespace elvo::host {

namespace {

// The page's light background, so the window never flashes white before the first paint.
constexpr GdkRGBA START_BACKGROUND{0xf5 / 255.0, 0xf7 / 255.0, 0xfb / 255.0, 1.0};

// The mark at each icon size, drawn at build time: decoding a PNG needs no SVG renderer in the
// window's process.
GList* window_icons() {
    GList* icons = nullptr;
    for (const IconPng& icon : WINDOW_ICONS) {
        GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) break;
        if (gdk_pixbuf_loader_write(loader.get(), icon.bytes, icon.length, nullptr) &&
            gdk_pixbuf_loader_close(loader.get(), nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                icons = g_list_append(icons, g_object_ref(pixbuf));
        }
    }
    return icons;
}

} // namespace

MainWindow::MainWindow(GtkApplication* app, WindowOptions options)
    : app_(app), options_(options),
      bridge_(context_, [this](const std::string& name, const Value& message) {
          return run_window_op(name, message,
                               {window_, view_, edges_ ? edges_->last_press() : nullptr});
      }) {
    const auto content = bridge_.make_content_manager();
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                options_.console_to_stdout);
    // The page is documents and style sheets: software drawing starts sooner and keeps no GL
    // stack in the web process; nothing in it plays media or draws with WebGL.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_web_view_set_background_color(view_, &START_BACKGROUND);
    watch_renderer(view_);
    guard_navigation(view_, options_.allow_foreign_navigation);
    bridge_.attach(view_);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_application(window_, app_);
    gtk_window_set_title(window_, APP_TITLE);
    gtk_window_set_default_size(window_, 1440, 900);
    GdkGeometry geometry{};
    geometry.min_width = MIN_INNER_WIDTH;
    geometry.min_height = MIN_INNER_HEIGHT;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    edges_ = std::make_unique<FrameEdges>(window_, view_);
}

MainWindow::~MainWindow() = default;

void MainWindow::open() {
    // The web process starts with the load, so it gets going while the window is mapped.
    webkit_web_view_load_uri(view_, std::string(START_PAGE).c_str());
    // Decided before the window maps: the system frame neither flashes nor moves the page away
    // when the page installs its caption.
    if (caption_drawn(settings::get_setting("titlebar"))) gtk_window_set_decorated(window_, FALSE);
    fit_to_screen();
    gtk_widget_show_all(GTK_WIDGET(window_));
    // Icons are drawn once the first frame is under way; they never hold up the page.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer w) -> gboolean {
            if (GList* icons = window_icons()) {
                gtk_window_set_icon_list(static_cast<GtkWindow*>(w), icons);
                g_list_free_full(icons, g_object_unref);
            }
            return G_SOURCE_REMOVE;
        },
        g_object_ref(window_), g_object_unref);
}

void MainWindow::present(guint32 time) {
    gtk_window_present_with_time(window_, time);
}

void MainWindow::fit_to_screen() {
    GtkWidget* widget = GTK_WIDGET(window_);
    gtk_widget_realize(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor =
        gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor || !gdk_window) return;
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    const auto placement = fit_to_work_area(
        {w * scale, h * scale},
        {std::max(frame.width, w) * scale, std::max(frame.height, h) * scale},
        {work.x * scale, work.y * scale, work.width * scale, work.height * scale}, scale);
    if (!placement) return;
    gtk_window_resize(window_, placement->inner.width / scale, placement->inner.height / scale);
    gtk_window_move(window_, placement->x / scale, placement->y / scale);
}

Status MainWindow::open_url(const std::string& url) {
    return spawn_url_handler(url);
}

Status MainWindow::install_caption() {
    if (!window_) return fail("The window is not available");
    gtk_window_set_decorated(window_, FALSE);
    return {};
}

Status MainWindow::notify(const Notice& notice) {
    return notifications_.send(notice);
}

void MainWindow::open_notice(const std::string& target) {
    gtk_window_present(window_);
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !is_page_uri(uri)) return;
    // The target travels as a JSON string literal, so no text of it is ever read as script.
    const std::string script = "window.dispatchEvent(new CustomEvent('elvo-notice', { detail: " +
                               to_json_text(Value(target)) + " }));";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

std::optional<double> MainWindow::scale_factor() {
    if (!view_) return std::nullopt;
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(view_)));
}

SaveChoice MainWindow::choose_save_path(const std::string& suggested_name) {
    return ask_save_path(window_, suggested_name);
}

} // namespace elvo::host
