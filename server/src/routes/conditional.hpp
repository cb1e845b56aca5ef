#pragma once
// List reads revalidated with entity tags: a matching If-None-Match costs no body.

#include "http/message.hpp"

#include <functional>

namespace track {

bool etag_matches(const std::string& if_none_match, const std::string& etag);
// 304 when the request's tag matches, else 200 with `make()`; without a tag (older servers)
// always the full body.
Response conditional_json(const Exchange& ex, const std::string& etag,
                          const std::function<nlohmann::json()>& make);

} // namespace track
