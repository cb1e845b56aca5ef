#pragma once
// Keeps the view on the app's one document. A modified or middle click, a link dropped on the
// view, a new-window request or a step through history never loads another document in the
// page's place (a page loaded at a deeper address finds none of its modules); one that slips
// through anyway is replaced by the start page, as is a page whose web process died.

#include <webkit2/webkit2.h>

namespace elvo::host {

// `allow_foreign`: test harness only, lets the view load another origin on purpose.
void guard_navigation(WebKitWebView* view, bool allow_foreign);

} // namespace elvo::host
