#pragma once
// The one application window "main": a GTK window holding the web view on the page's origin,
// the bridge the page talks through, and the desktop services the commands ask for.

#include "bridge.hpp"
#include "desktop.hpp"
#include "elvo/signin.hpp"
#include "notifications.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <webkit2/webkit2.h>

namespace elvo::host {

class FrameEdges;

struct WindowOptions {
    // Test harness only: lets the harness load another origin to check the bridge stays away.
    bool allow_foreign_navigation = false;
    // Test harness only: the page's console goes to standard output.
    bool console_to_stdout = false;
};

class MainWindow final : public Desktop {
public:
    // The window belongs to `app`, whose run ends when the window closes.
    MainWindow(GtkApplication* app, WindowOptions options = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkApplication* application() const { return app_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    // Fits the window to its monitor's work area, shows it and loads the start page.
    void open();

    // Brings the window to the front for a later launch made at `time` (an X server time, or
    // GDK_CURRENT_TIME for the launcher's own).
    void present(guint32 time);

    Status open_url(const std::string& url) override;
    SaveChoice choose_save_path(const std::string& suggested_name) override;
    Status install_caption() override;
    std::optional<double> scale_factor() override;
    Status notify(const Notice& notice) override;

private:
    void fit_to_screen();
    // A notification was activated: the window comes forward and the page opens its target.
    void open_notice(const std::string& target);

    GtkApplication* app_;
    WindowOptions options_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    CaptionState caption_;
    signin::PendingSignIn pending_sign_in_;
    Context context_{*this, caption_, pending_sign_in_};
    Bridge bridge_;
    std::unique_ptr<FrameEdges> edges_;
    // Sent as the window's application, which owns the app id on the session bus.
    Notifications notifications_{G_APPLICATION(app_),
                                 [this](const std::string& target) { open_notice(target); }};
};

} // namespace elvo::host
