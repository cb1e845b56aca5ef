#pragma once
// Items of a board: the list with its entity tag, creation, patches guarded by version groups,
// moving and deleting subtrees, ElvoList links, and an item's activity.

#include "services/context.hpp"
#include "services/progress.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace track {

inline constexpr std::array<const char*, 38> kBuiltinIcons = {
    "file",      "folder", "link",   "people",  "gear",   "chart",   "fx",   "database",
    "calendar",  "chat",   "pin",    "flag",    "resize", "refresh", "user", "table",
    "box",       "sheet",  "clock",  "printer", "image",  "bell",    "lock", "key",
    "cloud",     "code",   "bug",    "bolt",    "globe",  "home",    "mail", "book",
    "clipboard", "tag",    "wrench", "rocket",  "shield", "star"};

class Items {
public:
    explicit Items(Env& env) : env_(env) {}

    struct Listing {
        std::vector<Item> items;
        ProgressMap progress;
        std::string etag;
    };
    // Only the tag, so a matching conditional read costs no item query.
    std::string etag(const Caller& caller, Id board_id);
    Listing list(const Caller& caller, Id board_id);

    // What a write did to a board's item list, so that a client holding the list as of `before`
    // (its entity tag) can bring it to `after` without reading it again: the records that are new
    // or changed (a new one goes at the end), and the ids that left.
    struct ListChange {
        Id board_id = 0;
        std::string before;
        std::string after;
        std::vector<std::pair<Item, std::optional<double>>> items;
        std::vector<Id> removed;
    };
    struct Written {
        Item item;
        std::optional<double> progress;
        std::vector<ListChange> lists; // none on an older server, which has no entity tags
    };
    Written create(const Caller& caller, const nlohmann::json& body);
    Written patch(const Caller& caller, Id item_id, const nlohmann::json& body);
    Written move(const Caller& caller, Id item_id, const nlohmann::json& body);
    void remove(const Caller& caller, Id item_id);
    void link(const Caller& caller, Id item_id, const nlohmann::json& body);
    void unlink(const Caller& caller, Id item_id);
    std::vector<Todo> candidates(const Caller& caller);
    std::vector<Event> activity(const Caller& caller, Id item_id);

private:
    Env& env_;
};

} // namespace track
