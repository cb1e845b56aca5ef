#pragma once
// The JSON value the commands take and answer. Insertion-ordered, so records keep their members'
// order (the About record) and API bodies keep the server's.

#include "elvo/result.hpp"

#include <nlohmann/json.hpp>

namespace elvo::host {

using Value = nlohmann::ordered_json;

// A command's answer: one value, or one failure text shown unchanged.
using Answer = Result<Value>;

// Values read through the sign-in library (plain json) converted to the answer's kind.
inline Value to_value(const nlohmann::json& j) {
    return Value::parse(j.dump());
}
inline nlohmann::json from_value(const Value& v) {
    return nlohmann::json::parse(v.dump());
}

} // namespace elvo::host
