#pragma once
// track_request: the page's only way to the Track API. The host checks the request, attaches the
// device token only it can read, and hands back {status, body, etag}.

#include "value.hpp"

#include <string_view>

namespace elvo::host {

inline constexpr std::string_view SIGN_IN_FIRST = "Sign in with ElvoOffice first";
inline constexpr std::string_view COULD_NOT_REACH = "Could not reach ElvoTrack: ";

// The answer's body as the page receives it: null when empty, the parsed JSON when it is JSON,
// else {"detail": text} with bytes that are not UTF-8 replaced.
Value answer_body(const std::string& bytes);

// Arguments: method, path, body (optional), ifNoneMatch (optional). Reads accountToken and
// trackApiBase afresh from the settings file.
Answer track_request(const Value& args);

} // namespace elvo::host
