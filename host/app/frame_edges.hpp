#pragma once
// The pointer on the edges of a window the page draws the caption of: the band along its sides and
// bottom resizes it (showing the resize cursor), and the last press is kept for drags the page
// starts.

#include <gtk/gtk.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace elvo::host {

class FrameEdges {
public:
    // Watches presses and motion on `view`, which fills `window`; both outlive this.
    FrameEdges(GtkWindow* window, WebKitWebView* view);
    FrameEdges(const FrameEdges&) = delete;
    FrameEdges& operator=(const FrameEdges&) = delete;

    // The last button press on the view, or nothing before the first.
    const GdkEventButton* last_press() const;

private:
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);

    GtkWindow* window_;
    WebKitWebView* view_;
    std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> last_press_{nullptr, &gdk_event_free};
    bool edge_cursor_ = false;
};

} // namespace elvo::host
