#include "elvo/token_store.hpp"

#include "elvo/app_folder.hpp"
#include "elvo/settings.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <memory>

namespace elvo::token {
namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr int kBusCallMs = 2000;

struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct PasswordFree {
    void operator()(gchar* p) const { secret_password_free(p); }
};

// Owns a GError that a call may set.
class ErrorSlot {
public:
    GError** out() { return &error_; }
    std::string text() const { return error_ ? error_->message : "unknown error"; }
    ~ErrorSlot() {
        if (error_) g_error_free(error_);
    }

private:
    GError* error_ = nullptr;
};

const SecretSchema& schema() {
    static const SecretSchema kSchema = [] {
        SecretSchema s{};
        s.name = "com.elvooffice.elvotrack.DeviceToken";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return kSchema;
}

// The settings folder names the item: each folder keeps its own sign-in, as its file does.
std::optional<std::string> profile() {
    auto folder = app_folder();
    if (!folder) return std::nullopt;
    return folder->string();
}

std::optional<std::string> secret_store_token(const std::string& where) {
    ErrorSlot error;
    std::unique_ptr<GList, ListFree> found(
        secret_password_search_sync(&schema(), SECRET_SEARCH_LOAD_SECRETS, nullptr, error.out(),
                                    "profile", where.c_str(), nullptr));
    for (GList* at = found.get(); at; at = at->next) {
        ErrorSlot retrieve;
        std::unique_ptr<SecretValue, ValueUnref> value(secret_retrievable_retrieve_secret_sync(
            SECRET_RETRIEVABLE(at->data), nullptr, retrieve.out()));
        const gchar* text = value ? secret_value_get_text(value.get()) : nullptr;
        if (text && *text) return std::string(text);
    }
    return std::nullopt;
}

Status store_in_secret_store(const std::string& where, const std::string& token) {
    ErrorSlot error;
    if (!secret_password_store_sync(&schema(), SECRET_COLLECTION_DEFAULT,
                                    std::string(kItemLabel).c_str(), token.c_str(), nullptr,
                                    error.out(), "profile", where.c_str(), nullptr))
        return fail(std::string(kNotKept) + " " + error.text());
    return {};
}

} // namespace

bool secret_store_running() {
    ErrorSlot error;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    std::unique_ptr<GVariant, VariantUnref> reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallMs, nullptr, error.out()));
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

std::optional<std::string> read_token() {
    if (secret_store_running()) {
        if (auto where = profile()) {
            if (auto token = secret_store_token(*where)) return token;
        }
    }
    return settings::read_text(settings::kAccountToken);
}

Status store_token(const std::string& token) {
    const auto where = profile();
    if (!where || !secret_store_running())
        return settings::write_key(settings::kAccountToken, token);
    if (auto kept = store_in_secret_store(*where, token); !kept) return kept;
    if (!settings::read_key(settings::kAccountToken)) return {};
    return settings::write_key(settings::kAccountToken, nullptr);
}

Status forget_account() {
    Status forgot;
    const auto where = profile();
    if (where && secret_store_running()) {
        ErrorSlot error;
        secret_password_clear_sync(&schema(), nullptr, error.out(), "profile", where->c_str(),
                                   nullptr);
        if (*error.out()) forgot = fail(std::string(kNotForgotten) + " " + error.text());
    }
    // The account keys go whatever the store did: this device shows itself signed out.
    if (auto written = settings::forget_account(); !written) return written;
    return forgot;
}

void move_token_to_secret_store() {
    const auto where = profile();
    if (!where || !secret_store_running()) return;
    // A lookup that may unlock the store, asking the person, before the page needs the token.
    ErrorSlot error;
    std::unique_ptr<gchar, PasswordFree> unlocked(secret_password_lookup_sync(
        &schema(), nullptr, error.out(), "profile", where->c_str(), nullptr));
    const auto in_file = settings::read_text(settings::kAccountToken);
    if (!in_file) return;
    // Out of the file only once the store holds it: a reader meanwhile finds it in one or the
    // other.
    if (!store_in_secret_store(*where, *in_file)) return;
    if (secret_store_token(*where) != in_file) return;
    (void)settings::write_key(settings::kAccountToken, nullptr);
}

} // namespace elvo::token
