#include "open_address.hpp"

#include "gobject_ptr.hpp"

#include <cstdio>
#include <memory>

namespace elvo::host {

namespace {

// The page answers true (opened), false (no board's address) or, while it starts, null.
constexpr const char* OPEN_SCRIPT =
    "return globalThis.ElvoOpenAddress ? globalThis.ElvoOpenAddress(address) : null;";
// A minute of asking: the page of a slow start is up long before that.
constexpr int TRIES = 240;
constexpr guint PAUSE_MS = 250;

struct Handoff {
    GObjectPtr<WebKitWebView> view;
    std::string address;
    int tries_left = TRIES;
};

void ask(Handoff* handoff);

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Handoff> handoff(static_cast<Handoff*>(data));
    GError* error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &error));
    if (error) g_error_free(error);
    if (value && jsc_value_is_boolean(value.get())) {
        if (!jsc_value_to_boolean(value.get()))
            std::fprintf(stderr, "%s%s\n", NOT_A_BOARD_ADDRESS, handoff->address.c_str());
        return;
    }
    if (--handoff->tries_left <= 0) return;
    g_timeout_add(
        PAUSE_MS,
        [](gpointer h) -> gboolean {
            ask(static_cast<Handoff*>(h));
            return G_SOURCE_REMOVE;
        },
        handoff.release());
}

void ask(Handoff* handoff) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "address", "s", handoff->address.c_str());
    // The address travels as an argument, never as script text.
    webkit_web_view_call_async_javascript_function(handoff->view.get(), OPEN_SCRIPT, -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, on_answer, handoff);
}

} // namespace

void open_address(WebKitWebView* view, const std::string& address) {
    ask(new Handoff{GObjectPtr<WebKitWebView>::ref(view), address});
}

} // namespace elvo::host
