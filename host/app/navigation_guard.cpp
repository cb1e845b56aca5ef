/*
 * Holds a web view to the start page through three signal handlers that guard_navigation connects.
 * The policy handler refuses a disallowed address before it loads, the load handler checks again
 * what was actually committed, and the termination handler brings the page back after its web
 * process ends. The first two share one test, allowed, and one flag.
 */
#include "navigation_guard.hpp"

#include "page_scheme.hpp"

#include <string>

namespace elvo::host {

namespace {

// Whether the view may show `uri`: the start page, or (for the harness) another origin.
bool allowed(const char* uri, bool allow_foreign) {
    if (!uri) return false;
    if (is_start_page(uri)) return true;
    return allow_foreign && !is_page_uri(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer allow_foreign) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision); // links leave through open_in_browser
        return TRUE;
    }
    // FALSE leaves the decision to WebKit's default handling; TRUE means it was settled here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (allowed(uri, GPOINTER_TO_INT(allow_foreign) != 0)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void load_start_page(WebKitWebView* view) {
    webkit_web_view_load_uri(view, std::string(START_PAGE).c_str());
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer allow_foreign) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A null address also counts as disallowed. The start page passes this test, so the
    // replacement load does not trigger another.
    if (!allowed(webkit_web_view_get_uri(view), GPOINTER_TO_INT(allow_foreign) != 0))
        load_start_page(view);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer) {
    // A termination requested through the API is deliberate, so nothing is reloaded.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) load_start_page(view);
}

} // namespace

void guard_navigation(WebKitWebView* view, bool allow_foreign) {
    // The flag travels inside the pointer itself, so there is nothing to free or keep alive.
    gpointer data = GINT_TO_POINTER(allow_foreign ? 1 : 0);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), data);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     nullptr);
}

} // namespace elvo::host
