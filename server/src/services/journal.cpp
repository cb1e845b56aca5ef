/*
 * Stores one activity event for an item, then touches the board that the given item record names.
 */
#include "services/journal.hpp"

namespace track {

void record(Repo& repo, const Item& item, const std::string& action,
            const std::optional<Actor>& actor, const std::string& at,
            const nlohmann::json& detail) {
    Event e;
    e.board_id = item.board_id;
    e.item_id = item.id;
    // Copied, so the event can still name an item deleted since.
    e.item_title = item.title;
    e.action = action;
    e.detail = detail.is_null() ? std::string() : detail.dump();
    e.actor = actor;
    if (!actor) e.source = "system";
    e.at = at;
    repo.insert_event(e);
    repo.touch_board(item.board_id, at);
}

} // namespace track
