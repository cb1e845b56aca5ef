#include "main_window.hpp"

#include "bridge_script.hpp"
#include "caption.hpp"
#include "command_table.hpp"
#include "elvo/settings.hpp"
#include "files_links.hpp"
#include "gobject_ptr.hpp"
#include "navigation_guard.hpp"
#include "page_scheme.hpp"
#include "renderer_fallback.hpp"
#include "save_dialog.hpp"
#include "startup.hpp"
#include "window_fit.hpp"
#include "window_icons.hpp"

namespace elvo::host {

namespace {

constexpr const char* MESSAGE_HANDLER = "elvoHost";
constexpr const char* BRIDGE_OWN_PAGE_ONLY = "ElvoTrack's bridge answers only its own page";
constexpr const char* BRIDGE_MESSAGE_UNREADABLE = "ElvoTrack's bridge could not read the message";
// Without the system frame the window is still resized from its sides and bottom by this band.
constexpr double FRAME_EDGE = 6;
constexpr double FRAME_CORNER = 14;

// The page's light background, so the window never flashes white before the first paint.
constexpr GdkRGBA START_BACKGROUND{0xf5 / 255.0, 0xf7 / 255.0, 0xfb / 255.0, 1.0};

// An answer as the page receives it: JSON text, or the failure text.
using AnswerText = Result<std::string>;

std::string to_json_text(const Value& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

AnswerText as_text(const Answer& answer) {
    if (!answer.ok()) return fail(answer.error());
    return to_json_text(answer.value());
}

void reply_with_text(WebKitScriptMessageReply* reply, JSCContext* js, const AnswerText& answer) {
    if (answer.ok()) {
        GObjectPtr<JSCValue> text(jsc_value_new_string(js, answer.value().c_str()));
        webkit_script_message_reply_return_value(reply, text.get());
    } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    }
}

void reply_with(WebKitScriptMessageReply* reply, JSCContext* js, const Answer& answer) {
    reply_with_text(reply, js, as_text(answer));
}

// A worker's answer on its way back to the window's thread, written as text by the worker: an
// answer of megabytes (a board's items, the kept copy) costs the window's thread no more than
// handing it over.
struct LateReply {
    std::weak_ptr<MainWindow*> window;
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    AnswerText answer = std::string();
};

gboolean deliver_late_reply(gpointer data) {
    auto* late = static_cast<LateReply*>(data);
    if (!late->window.expired()) reply_with_text(late->reply, late->js, late->answer);
    return G_SOURCE_REMOVE;
}

void free_late_reply(gpointer data) {
    auto* late = static_cast<LateReply*>(data);
    webkit_script_message_reply_unref(late->reply);
    g_object_unref(late->js);
    delete late;
}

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
    : app_(app), options_(options), alive_(std::make_shared<MainWindow*>(this)),
      pool_(std::make_unique<WorkerPool>()), ordered_(std::make_unique<WorkerPool>(1)) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string origin_pattern = std::string(PAGE_ORIGIN) + "/*";
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    g_signal_connect(content.get(), "script-message-with-reply-received::elvoHost",
                     G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), MESSAGE_HANDLER, nullptr);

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
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_application(window_, app_);
    gtk_window_set_title(window_, APP_TITLE);
    gtk_window_set_default_size(window_, 1440, 900);
    GdkGeometry geometry{};
    geometry.min_width = MIN_INNER_WIDTH;
    geometry.min_height = MIN_INNER_HEIGHT;
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
    alive_.reset();
    if (last_press_) gdk_event_free(last_press_);
}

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

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // Only the page on its own origin may use the bridge, whatever frame or script posts.
    const char* uri = webkit_web_view_get_uri(w->view_);
    if (!uri || !is_page_uri(uri)) {
        webkit_script_message_reply_return_error_message(reply, BRIDGE_OWN_PAGE_ONLY);
        return TRUE;
    }
    if (!jsc_value_is_string(message)) {
        webkit_script_message_reply_return_error_message(reply, BRIDGE_MESSAGE_UNREADABLE);
        return TRUE;
    }
    std::shared_ptr<char> text(jsc_value_to_string(message), g_free);
    if (!text) text.reset(g_strdup(""), g_free);
    // A command that runs off the window's thread is read there too: its message may be
    // megabytes (the kept copy).
    if (const Command* command = command_named_first(text.get());
        command && command->runs != Runs::Window) {
        w->run_off_window(*command, std::move(text), nullptr, reply,
                          jsc_value_get_context(message));
        return TRUE;
    }
    w->handle(text.get(), reply, jsc_value_get_context(message));
    return TRUE;
}

void MainWindow::handle(const char* text, WebKitScriptMessageReply* reply, JSCContext* js) {
    Value message = Value::parse(text, nullptr, false);
    if (!message.is_object()) return reply_with(reply, js, fail(BRIDGE_MESSAGE_UNREADABLE));
    if (const auto op = message.find("window"); op != message.end() && op->is_string())
        return run_window_op(op->get<std::string>(), message, reply, js);
    const auto name = message.find("command");
    if (name == message.end() || !name->is_string())
        return reply_with(reply, js, fail(BRIDGE_MESSAGE_UNREADABLE));
    const Command* command = find_command(name->get_ref<const std::string&>());
    if (!command)
        return reply_with(reply, js, fail(unknown_command_text(name->get<std::string>())));
    if (command->runs == Runs::Window)
        return reply_with(reply, js, call_command(*command, message, context_));
    run_off_window(*command, nullptr, std::make_shared<Value>(std::move(message)), reply, js);
}

// Runs the command on its worker with the message as text (read there) or already read, and
// sends the answer back to the window's thread.
void MainWindow::run_off_window(const Command& command, std::shared_ptr<char> text,
                                std::shared_ptr<Value> message, WebKitScriptMessageReply* reply,
                                JSCContext* js) {
    auto* late = new LateReply{alive_, webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(js))};
    WorkerPool& lane = command.runs == Runs::Ordered ? *ordered_ : *pool_;
    lane.submit([late, &command, text, message, this] {
        Value read = message ? std::move(*message) : Value::parse(text.get(), nullptr, false);
        // The first member named the command; any other reading of the text is refused.
        const auto name = read.is_object() ? read.find("command") : read.end();
        if (!read.is_object() || read.contains("window") || name == read.end() ||
            !name->is_string() || name->get_ref<const std::string&>() != command.name)
            late->answer = fail(BRIDGE_MESSAGE_UNREADABLE);
        else
            late->answer = as_text(call_command(command, read, context_));
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_late_reply, late,
                                   free_late_reply);
    });
}

void MainWindow::run_window_op(const std::string& name, const Value& message,
                               WebKitScriptMessageReply* reply, JSCContext* js) {
    Value answer = nullptr;
    if (name == "isMaximized") {
        answer = static_cast<bool>(gtk_window_is_maximized(window_));
    } else if (name == "toggleMaximize") {
        if (gtk_window_is_maximized(window_))
            gtk_window_unmaximize(window_);
        else
            gtk_window_maximize(window_);
    } else if (name == "minimize") {
        gtk_window_iconify(window_);
    } else if (name == "close") {
        gtk_window_close(window_);
    } else if (name == "startDragging" || name == "startResizeDragging") {
        // Window managers only honour a drag that names the real press (button, place, time).
        if (!last_press_) return reply_with(reply, js, fail("No pointer press to drag with"));
        const GdkEventButton& press = last_press_->button;
        const auto x = static_cast<gint>(press.x_root), y = static_cast<gint>(press.y_root);
        if (name == "startDragging") {
            gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), x, y, press.time);
        } else {
            const std::string direction = message.value("direction", "");
            GdkWindowEdge edge = GDK_WINDOW_EDGE_NORTH;
            if (direction == "NorthWest")
                edge = GDK_WINDOW_EDGE_NORTH_WEST;
            else if (direction == "NorthEast")
                edge = GDK_WINDOW_EDGE_NORTH_EAST;
            else if (direction != "North")
                return reply_with(reply, js, fail("Unknown resize direction: " + direction));
            gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(press.button), x, y,
                                         press.time);
        }
    } else if (name == "setBackgroundColor") {
        const Value color = message.value("color", Value::array());
        if (!color.is_array() || color.size() != 4)
            return reply_with(reply, js, fail("A colour needs red, green, blue and alpha"));
        double c[4];
        for (std::size_t i = 0; i < 4; ++i)
            c[i] =
                color[i].is_number() ? std::clamp(color[i].get<double>(), 0.0, 255.0) / 255.0 : 1.0;
        const GdkRGBA rgba{c[0], c[1], c[2], c[3]};
        webkit_web_view_set_background_color(view_, &rgba);
    } else {
        return reply_with(reply, js, fail("Unknown window operation: " + name));
    }
    reply_with(reply, js, answer);
}

std::optional<GdkWindowEdge> MainWindow::frame_edge(double x, double y) const {
    if (gtk_window_get_decorated(window_) || gtk_window_is_maximized(window_)) return std::nullopt;
    const double w = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const double h = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    const bool left = x < FRAME_EDGE, right = x >= w - FRAME_EDGE, bottom = y >= h - FRAME_EDGE;
    if (bottom && x < FRAME_CORNER) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && x >= w - FRAME_CORNER) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (y < FRAME_EDGE) return std::nullopt; // the page's own strips own the top edge
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    if (w->last_press_) gdk_event_free(w->last_press_);
    w->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        if (const auto edge = w->frame_edge(event->x, event->y)) {
            gtk_window_begin_resize_drag(w->window_, *edge, static_cast<gint>(event->button),
                                         static_cast<gint>(event->x_root),
                                         static_cast<gint>(event->y_root), event->time);
            return TRUE;
        }
    }
    return FALSE; // the page handles the press as usual
}

gboolean MainWindow::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    const auto edge = w->frame_edge(event->x, event->y);
    GdkWindow* target = gtk_widget_get_window(widget);
    if (!edge) {
        if (w->edge_cursor_ && target) gdk_window_set_cursor(target, nullptr);
        w->edge_cursor_ = false;
        return FALSE;
    }
    static constexpr std::pair<GdkWindowEdge, const char*> CURSORS[] = {
        {GDK_WINDOW_EDGE_WEST, "ew-resize"},         {GDK_WINDOW_EDGE_EAST, "ew-resize"},
        {GDK_WINDOW_EDGE_SOUTH, "ns-resize"},        {GDK_WINDOW_EDGE_SOUTH_WEST, "nesw-resize"},
        {GDK_WINDOW_EDGE_SOUTH_EAST, "nwse-resize"},
    };
    for (const auto& [e, name] : CURSORS) {
        if (e != *edge || !target) continue;
        GObjectPtr<GdkCursor> cursor(
            gdk_cursor_new_from_name(gtk_widget_get_display(widget), name));
        gdk_window_set_cursor(target, cursor.get());
    }
    w->edge_cursor_ = true;
    return TRUE; // the page does not see the pointer on the frame band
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
