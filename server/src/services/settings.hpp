#pragma once
// Settings kept on the server for an account: today only automatic archiving.

#include "services/context.hpp"

#include <nlohmann/json.hpp>

namespace track {

class Settings {
public:
    explicit Settings(Env& env) : env_(env) {}
    bool auto_archive(const Caller& caller);
    bool update(const Caller& caller, const nlohmann::json& body);

private:
    Env& env_;
};

} // namespace track
