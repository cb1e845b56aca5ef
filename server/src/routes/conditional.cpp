/*
 * Answers list reads with 304 or a full body, depending on the tags in If-None-Match.
 * conditional_json builds the body on each miss, while conditional_kept first looks in KeptBodies,
 * whose map and byte count share one mutex. The body is made outside that lock, so two
 * simultaneous misses may both build it.
 */
#include "routes/conditional.hpp"

#include "util/text.hpp"

namespace track {

namespace {
// Browsers keep the list and ask again every time, so their cache revalidates like the host.
constexpr const char* kListCaching = "private, no-cache";
} // namespace

// Takes the comma-separated tags one by one, quotes included. For W/"a", "b" against "b", the
// first is compared as "a" and fails, the second matches.
bool etag_matches(const std::string& header, const std::string& etag) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string tag = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (tag == "*") return true;
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2); // weak comparison, as for GET
        if (tag == etag) return true;
    }
    return false;
}

Response conditional_json(const Exchange& ex, const std::string& etag,
                          const std::function<nlohmann::json()>& make) {
    // Without a tag there is nothing to revalidate, so neither the tag nor the caching header is
    // set.
    if (etag.empty()) return json_response(ex.req, http::status::ok, make());
    Response res;
    if (etag_matches(ex.header(http::field::if_none_match), etag)) {
        res = empty_response(ex.req, http::status::not_modified);
    } else {
        res = json_response(ex.req, http::status::ok, make());
    }
    res.set(http::field::etag, etag);
    res.set(http::field::cache_control, kListCaching);
    return res;
}

// The shared pointer keeps the text alive for the caller even if keep drops the entry meanwhile.
std::shared_ptr<const std::string> KeptBodies::find(const std::string& key,
                                                    const std::string& etag) const {
    const std::lock_guard lock(mutex_);
    const auto found = kept_.find(key);
    if (found == kept_.end() || found->second.etag != etag) return nullptr;
    return found->second.text;
}

void KeptBodies::keep(const std::string& key, const std::string& etag,
                      std::shared_ptr<const std::string> text) {
    const std::lock_guard lock(mutex_);
    // The replaced text is subtracted first, so bytes_ stays the sum of the sizes in the map.
    if (const auto found = kept_.find(key); found != kept_.end()) {
        bytes_ -= found->second.text->size();
        kept_.erase(found);
    }
    // With 30 MiB kept, a 3 MiB text would make 33, over the 32 MiB bound: everything goes and
    // only the new text stays.
    if (bytes_ + text->size() > kMaxBytes) {
        kept_.clear();
        bytes_ = 0;
    }
    // A text over the bound by itself is not kept, and the map has already been emptied for it.
    if (text->size() > kMaxBytes) return;
    bytes_ += text->size();
    kept_.emplace(key, Kept{etag, std::move(text)});
}

Response conditional_kept(const Exchange& ex, KeptBodies& kept, const std::string& key,
                          const std::string& etag,
                          const std::function<nlohmann::json(std::string& tag)>& make) {
    Response res;
    std::string served = etag;
    if (etag_matches(ex.header(http::field::if_none_match), etag)) {
        res = empty_response(ex.req, http::status::not_modified);
    } else {
        auto text = kept.find(key, etag);
        if (!text) {
            // make may move `served` on to a newer tag. The text is kept and sent under that one,
            // so a body never carries the tag of an earlier list.
            text = std::make_shared<const std::string>(json_text(make(served)));
            kept.keep(key, served, text);
        }
        res = json_text_response(ex.req, http::status::ok, *text);
    }
    res.set(http::field::etag, served);
    res.set(http::field::cache_control, kListCaching);
    return res;
}

} // namespace track
