#pragma once
// The stored records, as plain values. Times are ISO texts (util/time.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace track {

using Id = std::int64_t;

struct Account {
    Id id = 0;
    std::string name; // the sign-in name, unique regardless of case
    std::string display_name;
    std::string email;
    std::string password_hash;
    bool auto_archive = true;
    std::string created_at;
};

struct Session {
    std::string token_hash;
    Id account_id = 0;
    std::string csrf;
    std::string expires_at;
};

struct DeviceToken {
    Id id = 0;
    Id account_id = 0;
    std::string device;
    std::string created_at;
    std::string last_used_at;
};

// Failed password attempts counted under one key: an account, or a client.
struct Throttle {
    std::string key;
    int failures = 0;
    std::string blocked_until; // no attempt is checked before then; empty when none is held up
    std::string forget_at;     // the count starts afresh after a quiet spell
};

struct AuthCode {
    std::string code_hash;
    Id account_id = 0;
    std::string challenge;
    std::string redirect;
    std::string device;
    std::string expires_at;
    bool used = false;
};

struct Actor {
    Id account_id = 0;
    std::string account; // the account's name
    std::string override_name;
    bool operator==(const Actor&) const = default;
};

struct Board {
    Id id = 0;
    Id owner_id = 0;
    std::string title;
    std::string description;
    bool system = false; // the owner's Current board
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> archived_at;
    std::string archive_source;
    std::string archived_by_name;
    bool keep_active = false;
    std::string last_change_at;
    std::int64_t seq = 0; // moves on every change that a list read would show
};

// A board as one account sees it.
struct BoardView {
    Board board;
    std::string role;
    bool auto_archive_ok = false; // every active moderator lets the server archive it
};

struct Member {
    Id account_id = 0;
    std::string account;
    std::string role;
    bool member = true;
};

struct Category {
    Id id = 0;
    Id board_id = 0;
    std::string name;
    std::int64_t position = 0;
    std::string created_at;
};

// Version groups of an item, in a fixed order.
enum Group { kTitle, kDescription, kState, kFlag, kPriority, kDueDate, kIcon, kLifecycle, kGroups };
inline constexpr std::array<const char*, kGroups> kGroupNames = {
    "title", "description", "state", "flag", "priority", "dueDate", "icon", "lifecycle"};

struct Item {
    Id id = 0;
    Id board_id = 0;
    Id category_id = 0;
    std::optional<Id> parent_id;
    std::string kind = "task";
    std::string title;
    std::string description;
    std::string status = "todo";
    std::string status_reason;
    std::optional<double> percent;
    int priority = 2;
    std::optional<std::string> due_at;
    bool flagged = false;
    std::optional<Id> icon_id;
    std::string icon_name;
    std::optional<Id> todo_id;
    std::string created_at;
    std::string updated_at;
    std::optional<Actor> creator;
    std::optional<Actor> updated_by;
    std::int64_t revision = 1;
    std::array<std::int64_t, kGroups> versions{1, 1, 1, 1, 1, 1, 1, 1};
    bool operator==(const Item&) const = default;
};

struct Event {
    Id id = 0;
    Id board_id = 0;
    std::optional<Id> item_id;
    std::string item_title;
    std::string action;
    std::string detail; // JSON text, empty for none
    std::optional<Actor> actor;
    std::string source; // "elvoList" or "system" when there is no actor
    std::string at;
};

// One identity's latest activity on a board.
struct ActivityMark {
    Id account_id = 0;
    std::string override_name;
    std::string at;
};

struct Icon {
    Id id = 0;
    Id owner_id = 0;
    std::string filename;
    std::string content_type;
    std::string bytes;
    std::string created_at;
};

struct Todo {
    Id id = 0;
    Id account_id = 0;
    std::string title;
    bool completed = false;
    std::optional<Id> item_id; // the item linked to it
};

struct Sample {
    std::string date;
    std::optional<double> progress;
    int total = 0;
    int done = 0;
};

} // namespace track
