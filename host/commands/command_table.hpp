#pragma once
// The host command table: one row per command the page may call, with its arguments, the thread
// it runs on and its handler. The bridge checks the arguments against the row before the handler
// runs, so no handler parses its own.

#include "desktop.hpp"
#include "value.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elvo::host {

enum class ArgType { Text, Number, TextOrNull, Any };

struct ArgSpec {
    std::string_view name;
    ArgType type;
    bool required;
};

// The window's thread for quick local work; the worker pool for anything that waits.
enum class Runs { Window, Worker };

using Handler = Answer (*)(const Value& args, Context& ctx);

struct Command {
    std::string_view name;
    std::vector<ArgSpec> args;
    Runs runs;
    Handler handler;
};

const std::vector<Command>& command_table();

// The row named `name`, or nothing: no other name is answered.
const Command* find_command(std::string_view name);

// The bridge's own refusal texts.
std::string unknown_command_text(std::string_view name);

// Why `args` does not fit the row (not an object, a required argument missing, a type wrong), or
// nothing. Arguments the row does not name are ignored.
std::optional<std::string> argument_refusal(const Command& command, const Value& args);

} // namespace elvo::host
