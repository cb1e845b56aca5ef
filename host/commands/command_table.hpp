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

// The window's thread for quick local work; the worker pool for anything that waits; the ordered
// lane (one worker, first come first served) for file work whose order matters, so the last write
// asked for is the one left on disk.
enum class Runs { Window, Worker, Ordered };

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

// Runs the row's handler on the message's "args" (an empty object when absent), refused as
// `argument_refusal` says.
Answer call_command(const Command& command, const Value& message, Context& ctx);

// The row a bridge message names when the command is its first member (as the bridge script
// writes it), read without reading the rest: a message of megabytes is then read where its
// command runs. Nothing for any other text.
const Command* command_named_first(std::string_view message);

} // namespace elvo::host
