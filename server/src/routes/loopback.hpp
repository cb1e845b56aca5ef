#pragma once
// The sign-in redirect a device may ask for: only its own loopback listener.

#include <string>

namespace track {

// True for "http://127.0.0.1:{port}" with an optional plain path and nothing else.
bool loopback_redirect(const std::string& url);
// True for a proof-key challenge: 43 characters of URL-safe Base64 (a SHA-256 digest).
bool valid_challenge(const std::string& challenge);

} // namespace track
