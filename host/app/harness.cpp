// Test harness: the real window, driven over standard input and output by end-to-end tests and
// the benchmark. One JSON request per input line, one JSON answer per output line:
//   {"id":1,"op":"eval","script":"return document.title"}   body of an async function in the page
//   {"id":2,"op":"snapshot","path":"/tmp/w.png"}            PNG of what the window shows
//   {"id":3,"op":"load","uri":"http://127.0.0.1:8000/"}     navigate the view
//   {"id":4,"op":"uri"}                                      the view's current address
//   {"id":5,"op":"geometry"}   the view's place on the screen, the window's X id, title and state
//   {"id":6,"op":"tooltip"}    the text of the tooltip on screen, or null
//   {"id":7,"op":"dialogs"}    the titles of the other windows on screen (a save dialog)
//   {"id":8,"op":"message"}    the text the window shows in the page's place, or null
//   {"id":9,"op":"stalls-start"} ... {"id":10,"op":"stalls-stop"}  how late a short timer on the
//        window's thread ran in between: the longest stall (ms) and every stall over 16 ms
// Events: {"event":"load-committed"}, {"event":"load-finished"}, {"event":"first-draw"}
// once the page's root holds content and a frame was painted, and {"event":"mapped"} with
// whether the window had the system frame when it first mapped.
// Stages of the start, each once, for the benchmark's account of where the time goes:
// {"stage":"main"} (the program runs), "view" (GTK started, the view made), "web-process"
// (WebKit launches the page's process), "load-started" (the page's document asked for).
// Flags: --allow-foreign-navigation (let "load" leave the page's origin), --console, --unique (keep
// the program's one-instance rule; by default each harness is an instance of its own).

#include "application.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gdk/gdkx.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using json = nlohmann::json;
using elvo::host::MainWindow;

namespace {

MainWindow* window = nullptr;

void emit(const json& line) {
    std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

struct Call {
    json id;
};

void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (!value) {
        emit({{"id", call->id}, {"ok", false}, {"error", error ? error->message : "failed"}});
        if (error) g_error_free(error);
        return;
    }
    json out = nullptr;
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        if (text) out = json::parse(text, nullptr, false);
        g_free(text);
    }
    g_object_unref(value);
    emit({{"id", call->id}, {"ok", true}, {"value", out}});
}

void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pair = static_cast<std::pair<json, std::string>*>(data);
    std::unique_ptr<std::pair<json, std::string>> owned(pair);
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!surface) {
        emit({{"id", pair->first}, {"ok", false}, {"error", error ? error->message : "failed"}});
        if (error) g_error_free(error);
        return;
    }
    const bool written =
        cairo_surface_write_to_png(surface, pair->second.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    emit({{"id", pair->first}, {"ok", written}});
}

// The first label inside `widget`, depth first.
GtkLabel* find_label(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    for (GList* at = children; at && !found; at = at->next)
        found = find_label(GTK_WIDGET(at->data));
    g_list_free(children);
    return found;
}

// The titles of the mapped windows besides the app's window and tooltips: dialogs a person sees.
json shown_dialogs() {
    json titles = json::array();
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWindow* w = GTK_WINDOW(at->data);
        if (w == window->window() || gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_TOOLTIP ||
            !gtk_widget_get_mapped(GTK_WIDGET(w)))
            continue;
        const char* title = gtk_window_get_title(w);
        titles.push_back(title ? title : "");
    }
    g_list_free(windows);
    return titles;
}

// What a person reads in the tooltip window on screen, if one is shown.
json shown_tooltip() {
    json text = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        GtkWindow* w = GTK_WINDOW(at->data);
        if (gtk_window_get_type_hint(w) != GDK_WINDOW_TYPE_HINT_TOOLTIP ||
            !gtk_widget_get_mapped(GTK_WIDGET(w)))
            continue;
        if (GtkLabel* label = find_label(GTK_WIDGET(w))) text = gtk_label_get_text(label);
    }
    g_list_free(windows);
    return text;
}

// A timer every few milliseconds on the window's thread: whatever holds the thread shows as its
// lateness.
struct StallProbe {
    static constexpr guint EVERY_MS = 4;
    guint source = 0;
    gint64 last = 0;
    double worst_ms = 0;
    json over = json::array();
} probe;

gboolean on_probe_tick(gpointer) {
    const gint64 now = g_get_monotonic_time();
    const double late_ms = static_cast<double>(now - probe.last) / 1000.0 - StallProbe::EVERY_MS;
    probe.last = now;
    probe.worst_ms = std::max(probe.worst_ms, late_ms);
    if (late_ms > 16) probe.over.push_back(std::round(late_ms * 10) / 10);
    return G_SOURCE_CONTINUE;
}

void run(const json& request) {
    const json id = request.value("id", json());
    const std::string op = request.value("op", "");
    WebKitWebView* view = window->view();
    if (op == "eval") {
        const std::string script = request.value("script", "");
        webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr,
                                                       nullptr, nullptr, on_eval_done,
                                                       new Call{id});
    } else if (op == "snapshot") {
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            on_snapshot_done, new std::pair<json, std::string>(id, request.value("path", "")));
    } else if (op == "load") {
        webkit_web_view_load_uri(view, request.value("uri", "").c_str());
        emit({{"id", id}, {"ok", true}});
    } else if (op == "uri") {
        const char* uri = webkit_web_view_get_uri(view);
        emit({{"id", id}, {"ok", true}, {"value", uri ? uri : ""}});
    } else if (op == "geometry") {
        GtkWidget* top = GTK_WIDGET(window->window());
        GdkWindow* gdk_window = gtk_widget_get_window(top);
        int x = 0, y = 0, view_x = 0, view_y = 0;
        if (gdk_window) gdk_window_get_origin(gdk_window, &x, &y);
        gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &view_x, &view_y);
        const char* title = gtk_window_get_title(window->window());
        const GdkWindowState state =
            gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
        emit({{"id", id},
              {"ok", true},
              {"value",
               {{"x", x + view_x},
                {"y", y + view_y},
                {"width", gtk_widget_get_allocated_width(GTK_WIDGET(view))},
                {"height", gtk_widget_get_allocated_height(GTK_WIDGET(view))},
                {"xid", gdk_window && GDK_IS_X11_WINDOW(gdk_window)
                            ? static_cast<unsigned long>(GDK_WINDOW_XID(gdk_window))
                            : 0ul},
                {"title", title ? title : ""},
                {"decorated", static_cast<bool>(gtk_window_get_decorated(window->window()))},
                {"active", static_cast<bool>(gtk_window_is_active(window->window()))},
                {"maximized", (state & GDK_WINDOW_STATE_MAXIMIZED) != 0},
                {"iconified", (state & GDK_WINDOW_STATE_ICONIFIED) != 0}}}});
    } else if (op == "message") {
        GtkLabel* label = find_label(GTK_WIDGET(window->window()));
        emit({{"id", id},
              {"ok", true},
              {"value", label ? json(gtk_label_get_text(label)) : json()}});
    } else if (op == "dialogs") {
        emit({{"id", id}, {"ok", true}, {"value", shown_dialogs()}});
    } else if (op == "tooltip") {
        emit({{"id", id}, {"ok", true}, {"value", shown_tooltip()}});
    } else if (op == "stalls-start") {
        if (probe.source) g_source_remove(probe.source);
        probe = StallProbe{};
        probe.last = g_get_monotonic_time();
        probe.source = g_timeout_add(StallProbe::EVERY_MS, on_probe_tick, nullptr);
        emit({{"id", id}, {"ok", true}});
    } else if (op == "stalls-stop") {
        if (probe.source) g_source_remove(probe.source);
        probe.source = 0;
        emit({{"id", id},
              {"ok", true},
              {"value", {{"worstMs", probe.worst_ms}, {"over16", probe.over}}}});
    } else if (op == "icons") {
        // The window's icons as "<width>x<height>", in the order they were set.
        json sizes = json::array();
        GList* icons = gtk_window_get_icon_list(window->window());
        for (GList* at = icons; at; at = at->next) {
            auto* pixbuf = static_cast<GdkPixbuf*>(at->data);
            sizes.push_back(std::to_string(gdk_pixbuf_get_width(pixbuf)) + "x" +
                            std::to_string(gdk_pixbuf_get_height(pixbuf)));
        }
        g_list_free(icons);
        emit({{"id", id}, {"ok", true}, {"value", sizes}});
    } else {
        emit({{"id", id}, {"ok", false}, {"error", "unknown op " + op}});
    }
}

void quit() {
    g_application_quit(G_APPLICATION(window->application()));
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        quit(); // the driver went away
        return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF) {
        quit();
        return G_SOURCE_REMOVE;
    }
    if (line) {
        const json request = json::parse(line, nullptr, false);
        g_free(line);
        if (request.is_object()) run(request);
    }
    return G_SOURCE_CONTINUE;
}

// Waits in the page for content in #root, then for two frames, so "drawn" means painted.
constexpr const char* FIRST_DRAW_PROBE = R"JS(
  await new Promise((done) => {
    const check = () => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0)
        requestAnimationFrame(() => requestAnimationFrame(done));
      else setTimeout(check, 5);
    };
    check();
  });
  return true;
)JS";

void stage(const char* name) {
    emit({{"stage", name}});
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    static bool probed = false;
    static bool started = false;
    if (event == WEBKIT_LOAD_STARTED && !started) {
        started = true;
        stage("load-started");
    }
    if (event == WEBKIT_LOAD_COMMITTED) emit({{"event", "load-committed"}});
    if (event == WEBKIT_LOAD_FINISHED) emit({{"event", "load-finished"}});
    if (event != WEBKIT_LOAD_COMMITTED || probed) return;
    probed = true;
    webkit_web_view_call_async_javascript_function(
        view, FIRST_DRAW_PROBE, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) g_object_unref(value);
            emit({{"event", "first-draw"}});
        },
        nullptr);
}

} // namespace

// Harness flags are taken out; the rest is the program's own command line.
int main(int argc, char** argv) {
    stage("main");
    elvo::host::AppOptions options;
    options.unique = false;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--allow-foreign-navigation") == 0)
            options.window.allow_foreign_navigation = true;
        else if (std::strcmp(argv[i], "--console") == 0)
            options.window.console_to_stdout = true;
        else if (std::strcmp(argv[i], "--unique") == 0)
            options.unique = true; // the program's own one-instance rule
        else
            rest.push_back(argv[i]);
    }
    rest.push_back(nullptr);
    options.on_window = [](MainWindow& w) {
        window = &w;
        stage("view");
        g_signal_connect(webkit_web_view_get_context(w.view()), "initialize-web-extensions",
                         G_CALLBACK(+[](WebKitWebContext*, gpointer) { stage("web-process"); }),
                         nullptr);
        g_signal_connect(w.view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
        g_signal_connect(w.window(), "map-event",
                         G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                             static bool told = false;
                             if (!told)
                                 emit({{"event", "mapped"},
                                       {"decorated", static_cast<bool>(gtk_window_get_decorated(
                                                         GTK_WINDOW(widget)))}});
                             told = true;
                             return FALSE;
                         }),
                         nullptr);
        GIOChannel* input = g_io_channel_unix_new(0);
        g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input,
                       nullptr);
    };
    elvo::host::run_app(static_cast<int>(rest.size()) - 1, rest.data(), std::move(options));
}
