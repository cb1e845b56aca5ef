#pragma once
// What every service is built over, and who is calling.

#include "storage/storage.hpp"
#include "util/time.hpp"

namespace track {

enum class Mode { current, older };

struct Env {
    Storage& storage;
    NowFn now;
    Mode mode = Mode::current;
    bool older() const { return mode == Mode::older; }
};

struct Caller {
    Account account;
    std::string override_name; // the display name an agent works under, or empty
    Actor actor() const { return Actor{account.id, account.name, override_name}; }
};

} // namespace track
