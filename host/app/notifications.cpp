#include "notifications.hpp"

#include "elvo/app_folder.hpp"
#include "gobject_ptr.hpp"

namespace elvo::host {

namespace {
// The action a notification's default activation names, on the application ("app.").
constexpr const char* OPEN_ACTION = "open-notice";
constexpr const char* OPEN_DETAILED = "app.open-notice";
} // namespace

Notifications::Notifications(GApplication* app, OnOpen on_open)
    : app_(app), on_open_(std::move(on_open)) {
    if (!app_) return;
    g_object_ref(app_);
    GObjectPtr<GSimpleAction> open(g_simple_action_new(OPEN_ACTION, G_VARIANT_TYPE_STRING));
    g_signal_connect(open.get(), "activate", G_CALLBACK(on_activate), this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(open.get()));
}

Notifications::~Notifications() {
    if (!app_) return;
    g_action_map_remove_action(G_ACTION_MAP(app_), OPEN_ACTION);
    g_object_unref(app_);
}

// Only the registered primary instance on a session bus can send, and be told of activations:
// without a bus the app runs as an instance of its own and there is no desktop to show them.
bool Notifications::ready() const {
    return app_ && g_application_get_is_registered(app_) && !g_application_get_is_remote(app_) &&
           g_application_get_dbus_connection(app_) != nullptr;
}

Status Notifications::send(const Notice& notice) {
    if (!ready()) return fail(NOTIFICATIONS_UNAVAILABLE);
    GObjectPtr<GNotification> shown(g_notification_new(notice.title.c_str()));
    g_notification_set_body(shown.get(), notice.body.c_str());
    const std::string icon_name(kAppIdentifier);
    GObjectPtr<GIcon> icon(g_themed_icon_new(icon_name.c_str()));
    g_notification_set_icon(shown.get(), icon.get());
    g_notification_set_default_action_and_target(shown.get(), OPEN_DETAILED, "s",
                                                 notice.target.c_str());
    g_application_send_notification(app_, notice.id.c_str(), shown.get());
    return {};
}

void Notifications::on_activate(GSimpleAction*, GVariant* target, gpointer self) {
    auto* n = static_cast<Notifications*>(self);
    if (target && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) && n->on_open_)
        n->on_open_(g_variant_get_string(target, nullptr));
}

} // namespace elvo::host
