#pragma once
// Categories of a board: list, create, rename, order, delete (moving their work elsewhere).

#include "services/context.hpp"

#include <nlohmann/json.hpp>
#include <vector>

namespace track {

class Categories {
public:
    explicit Categories(Env& env) : env_(env) {}

    std::vector<Category> list(const Caller& caller);
    Category create(const Caller& caller, const nlohmann::json& body);
    Category rename(const Caller& caller, Id category_id, const nlohmann::json& body);
    void order(const Caller& caller, Id board_id, const nlohmann::json& body);

    struct Deleted {
        Id category_id = 0;
        int moved_items = 0;
        std::vector<Category> categories; // the board's categories afterwards
    };
    Deleted remove(const Caller& caller, Id category_id, std::optional<Id> move_to);

private:
    Env& env_;
};

} // namespace track
