#pragma once
// The loopback half of the browser sign-in: a listener on 127.0.0.1 that the account site's
// redirect reaches, carrying the authorisation code (or the site's error) back to the host.
//
// Calling order: begin_sign_in (answers the port), the page opens the authorisation page, then
// await_sign_in (blocks a worker thread until the browser comes back, up to 300 s); on a failed
// wait the page calls cancel_sign_in. A listener serves one attempt only.

#include "elvo/result.hpp"
#include "elvo/unique_fd.hpp"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace elvo::signin {

inline constexpr std::string_view kCouldNotListen = "Could not listen:";
inline constexpr std::string_view kCouldNotReadPort = "Could not read the port:";
inline constexpr std::string_view kCouldNotSetListener = "Could not set the listener:";
inline constexpr std::string_view kNotStarted = "the sign-in was not started";
// For the host: the worker thread running await_sign_in could not run or threw.
inline constexpr std::string_view kTaskFailed = "the sign-in task failed:";
inline constexpr std::string_view kTimedOut = "Sign-in timed out. Nothing was changed.";
inline constexpr std::string_view kCouldNotAccept = "Could not accept:";

// What the browser brought back. A field is nothing when its key was absent from the query.
struct Callback {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};

// {"code", "state", "error"}: each a text or null.
nlohmann::json to_json(const Callback& callback);

// The parameters of an HTTP request line's target: "code", "state" and "error", decoded ("+" is a
// space, "%XX" a byte, any other "%" kept) and read as UTF-8 with invalid bytes replaced by
// U+FFFD. Keys are compared undecoded, the last repeat wins, the path is not examined.
Callback parse_request_line(std::string_view line);

enum class LoopbackPage { SignedIn, Stopped };

// The complete HTTP answer (status line, headers, HTML document) sent back to the browser.
std::string loopback_answer(LoopbackPage page);

// The one pending sign-in of the process: at most one listening socket, behind a mutex.
class PendingSignIn {
public:
    // Stores `listener`, closing the one held before, if any.
    void put(UniqueFd listener);
    // Takes the listener out, leaving the slot empty (an empty handle when there was none).
    UniqueFd take();

private:
    std::mutex mutex_;
    UniqueFd listener_;
};

struct WaitLimits {
    std::chrono::milliseconds deadline{300'000}; // the whole wait
    std::chrono::milliseconds poll{120};         // the longest sleep between looks
    std::chrono::milliseconds request{5'000};    // for one connection to send its request line
};

// Binds a listener to 127.0.0.1 on a port the system chooses and makes it the pending one.
// Answers the port. Failures: kCouldNotListen, kCouldNotReadPort, kCouldNotSetListener, each with
// a space and the system's text.
Result<int> begin_sign_in(PendingSignIn& pending);

// Takes the pending listener and waits for the browser's callback. A request without "code" and
// "error" (an icon, say) gets the "stopped" page and the wait goes on; otherwise the browser gets
// the "signed in" page (with a code) or the "stopped" page, and the callback is the answer.
// Connections are read side by side; one that sends no request line within `request`, sends a
// line over 8 KiB or resets is closed without an answer, and the wait goes on. Failures:
// kNotStarted, kTimedOut, kCouldNotAccept (with a space and the system's text). The listener is
// closed whatever the outcome.
Result<Callback> await_sign_in(PendingSignIn& pending, const WaitLimits& limits = {});

// Closes a listening, not yet awaited, sign-in. A running wait holds its own listener and is not
// affected.
void cancel_sign_in(PendingSignIn& pending);

} // namespace elvo::signin
