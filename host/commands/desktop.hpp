#pragma once
// What the commands need from the desktop around them: the few things only the window, the
// system's URL handler or the native dialog can do. The GTK window implements it; tests fake it.

#include "elvo/result.hpp"
#include "elvo/signin.hpp"

#include <optional>
#include <string>

namespace elvo::host {

// A desktop notification: `id` names it (a later one with the same id replaces it), `target` is
// what the page is handed back when the person activates it.
struct Notice {
    std::string id, title, body, target;
};

// The place the person chose to save to; nothing when they cancelled.
using SaveChoice = Result<std::optional<std::string>>;

class Desktop {
public:
    virtual ~Desktop() = default;

    // Starts the system's URL handler on `url` without waiting for it; the system's text on
    // failure.
    virtual Status open_url(const std::string& url) = 0;

    // Shows the native save dialog with `suggested_name` filled in and waits for the answer.
    // Called from a worker thread; the dialog itself runs on the window's thread.
    virtual SaveChoice choose_save_path(const std::string& suggested_name) = 0;

    // Lets the page draw the window caption (window's thread).
    virtual Status install_caption() = 0;

    // Physical pixels per CSS pixel of the window, or nothing when it cannot be had.
    virtual std::optional<double> scale_factor() = 0;

    // Shows a desktop notification as the app (window's thread).
    virtual Status notify(const Notice& notice) = 0;
};

// The Maximise button's rectangle in physical client pixels (all zero when withdrawn) and whether
// the pointer is over it. Touched on the window's thread only.
struct CaptionState {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool hovered = false;
};

// What a command handler may reach besides its arguments.
struct Context {
    Desktop& desktop;
    CaptionState& caption;
    signin::PendingSignIn& pending_sign_in;
};

} // namespace elvo::host
