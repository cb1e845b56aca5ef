/*
 * Lets the pointer resize a window that has no system frame. Presses and motion on the view are
 * both tested by edge_under: a hit starts a resize drag or sets the cursor and is kept from the
 * page, and a miss passes through. Presses are also copied for last_press.
 */
#include "frame_edges.hpp"

#include "gobject_ptr.hpp"
#include "window_fit.hpp"

namespace elvo::host {

namespace {

struct EdgeLook {
    FrameEdge edge;
    GdkWindowEdge gdk;
    const char* cursor;
};

// The top has no row here, so an edge without an entry counts as no edge.
constexpr EdgeLook EDGES[] = {
    {FrameEdge::West, GDK_WINDOW_EDGE_WEST, "ew-resize"},
    {FrameEdge::East, GDK_WINDOW_EDGE_EAST, "ew-resize"},
    {FrameEdge::South, GDK_WINDOW_EDGE_SOUTH, "ns-resize"},
    {FrameEdge::SouthWest, GDK_WINDOW_EDGE_SOUTH_WEST, "nesw-resize"},
    {FrameEdge::SouthEast, GDK_WINDOW_EDGE_SOUTH_EAST, "nwse-resize"},
};

// The edge under (x, y) of an undecorated, restored window, if any.
const EdgeLook* edge_under(GtkWindow* window, WebKitWebView* view, double x, double y) {
    // A decorated window is resized by its system frame, and a maximized one is not resized at
    // all.
    if (gtk_window_get_decorated(window) || gtk_window_is_maximized(window)) return nullptr;
    const auto edge = frame_edge(x, y, gtk_widget_get_allocated_width(GTK_WIDGET(view)),
                                 gtk_widget_get_allocated_height(GTK_WIDGET(view)));
    for (const EdgeLook& look : EDGES)
        if (edge == look.edge) return &look;
    return nullptr;
}

} // namespace

FrameEdges::FrameEdges(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);
}

const GdkEventButton* FrameEdges::last_press() const {
    // The pointer holds until the next press replaces the copy.
    return last_press_ ? &last_press_->button : nullptr;
}

gboolean FrameEdges::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* f = static_cast<FrameEdges*>(self);
    // GDK's event ends with the handler, so a copy is kept, whatever the button and even if a
    // resize follows.
    f->last_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    // A double click also sends a GDK_2BUTTON_PRESS event, which must not start a second drag.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        if (const EdgeLook* edge = edge_under(f->window_, f->view_, event->x, event->y)) {
            gtk_window_begin_resize_drag(f->window_, edge->gdk, static_cast<gint>(event->button),
                                         static_cast<gint>(event->x_root),
                                         static_cast<gint>(event->y_root), event->time);
            return TRUE;
        }
    }
    return FALSE; // the page handles the press as usual
}

gboolean FrameEdges::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    auto* f = static_cast<FrameEdges*>(self);
    const EdgeLook* edge = edge_under(f->window_, f->view_, event->x, event->y);
    GdkWindow* target = gtk_widget_get_window(widget);
    if (!edge) {
        // Resets the cursor just once, on leaving the band, so that later motion leaves the page's
        // own cursor alone.
        if (f->edge_cursor_ && target) gdk_window_set_cursor(target, nullptr);
        f->edge_cursor_ = false;
        return FALSE;
    }
    if (target) {
        GObjectPtr<GdkCursor> cursor(
            gdk_cursor_new_from_name(gtk_widget_get_display(widget), edge->cursor));
        // The window takes its own reference, so ours can go at the end of the block.
        gdk_window_set_cursor(target, cursor.get());
    }
    f->edge_cursor_ = true;
    return TRUE; // the page does not see the pointer on the frame band
}

} // namespace elvo::host
