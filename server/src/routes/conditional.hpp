#pragma once
// List reads revalidated with entity tags: a matching If-None-Match costs no body.

#include "http/message.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace track {

bool etag_matches(const std::string& if_none_match, const std::string& etag);
// 304 when the request's tag matches, else 200 with `make()`; without a tag (older servers)
// always the full body.
Response conditional_json(const Exchange& ex, const std::string& etag,
                          const std::function<nlohmann::json()>& make);

// The last body sent for each list with the tag it was made for, so a full read of a list that
// has not changed since sends the same text again without reading or writing its items.
// Everything is dropped once the kept text passes a bound, and kept again as lists are read.
class KeptBodies {
public:
    static constexpr std::size_t kMaxBytes = 32u << 20;
    std::shared_ptr<const std::string> find(const std::string& key, const std::string& etag) const;
    void keep(const std::string& key, const std::string& etag,
              std::shared_ptr<const std::string> text);

private:
    struct Kept {
        std::string etag;
        std::shared_ptr<const std::string> text;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
    std::size_t bytes_ = 0;
};

// As conditional_json (with a tag), but the body is looked up in `kept` under `key` first.
// `make` yields the list and sets the tag it was made for, which the answer carries: the list
// may have changed after `etag` was read.
Response conditional_kept(const Exchange& ex, KeptBodies& kept, const std::string& key,
                          const std::string& etag,
                          const std::function<nlohmann::json(std::string& tag)>& make);

} // namespace track
