#pragma once
// Desktop notifications as the app: GNotification through a GApplication named by the app's
// desktop id, with its icon. Activating one calls back with the target the page gave it.

#include "desktop.hpp"
#include "elvo/result.hpp"

#include <functional>
#include <gio/gio.h>
#include <string>

namespace elvo::host {

inline constexpr const char* NOTIFICATIONS_UNAVAILABLE =
    "Notifications are not available on this desktop";

class Notifications {
public:
    using OnOpen = std::function<void(const std::string& target)>;

    // `app`: the application to send as (the window's), or nullptr where there is none.
    Notifications(GApplication* app, OnOpen on_open);
    ~Notifications();
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    Status send(const Notice& notice);

private:
    static void on_activate(GSimpleAction*, GVariant* target, gpointer self);
    bool ready() const;

    GApplication* app_ = nullptr;
    OnOpen on_open_;
};

} // namespace elvo::host
