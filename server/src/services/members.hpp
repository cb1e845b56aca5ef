#pragma once
// A board's members: its moderators add people by user name, change a member's role and remove
// members; the command line does the same for whoever runs the server.

#include "services/context.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace track {

inline constexpr const char* kRoleMember = "member";
inline constexpr const char* kRoleModerator = "moderator";

class Members {
public:
    explicit Members(Env& env) : env_(env) {}

    // For a moderator of the board. `body` is {"account": name, "role": "member"|"moderator"}.
    Member add(const Caller& caller, Id board_id, const nlohmann::json& body);
    // `body` is {"role": ...}.
    Member change_role(const Caller& caller, Id board_id, Id account_id,
                       const nlohmann::json& body);
    void remove(const Caller& caller, Id board_id, Id account_id);

    // From the command line: `board` is the board's id or its exact name.
    struct Placed {
        Board board;
        Member member;
    };
    Placed add_by_name(const std::string& board, const std::string& name, const std::string& role);
    Placed remove_by_name(const std::string& board, const std::string& name);

private:
    Env& env_;
};

} // namespace track
