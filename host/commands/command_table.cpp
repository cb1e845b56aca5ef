/*
 * Maps the command names a page message may carry to handlers, and runs them. A row comes from
 * find_command or command_named_first; call_command then checks the message's arguments against
 * that row through argument_refusal and only afterwards calls the handler. Handlers read their
 * arguments by key and type without testing them, so a row and its handler have to change
 * together. The table is built once and is const, so row pointers stay valid while the program
 * runs.
 */
#include "command_table.hpp"

#include "about.hpp"
#include "caption.hpp"
#include "files_links.hpp"
#include "kept_copy.hpp"
#include "notify.hpp"
#include "settings_commands.hpp"
#include "signin_commands.hpp"
#include "track_request.hpp"

namespace elvo::host {

namespace {

// Both helpers make required arguments; optional, nullable or untyped ones are written out in the
// rows.
constexpr ArgSpec text(std::string_view name) {
    return {name, ArgType::Text, true};
}
constexpr ArgSpec number(std::string_view name) {
    return {name, ArgType::Number, true};
}

// Handlers that need nothing but their arguments.
template <Answer (*F)(const Value&)> Answer plain(const Value& args, Context&) {
    // F is a template argument, so each use is a separate function with the Handler signature, and
    // a row can hold it as a bare function pointer.
    return F(args);
}

// The cache commands that touch the file are Ordered so that they follow one another, while
// track_cache_tag leaves the file alone and can run on a Worker. cancel_sign_in is a Window
// command, so it needs no free worker while await_sign_in occupies one.
std::vector<Command> build_table() {
    using enum Runs;
    return {
        {"about_info", {}, Window, plain<about_info>},
        {"get_setting", {text("key")}, Window, plain<get_setting>},
        {"set_setting", {text("key"), {"value", ArgType::Any, true}}, Window, plain<set_setting>},
        {"track_request",
         {text("method"),
          text("path"),
          {"body", ArgType::Any, false},
          {"ifNoneMatch", ArgType::TextOrNull, false}},
         Worker,
         plain<track_request>},
        {"track_cache_tag", {}, Worker, plain<track_cache_tag>},
        {"track_cache_read", {}, Ordered, plain<track_cache_read>},
        {"track_cache_write",
         {text("text"), {"tag", ArgType::TextOrNull, false}},
         Ordered,
         plain<track_cache_write>},
        {"track_cache_clear", {}, Ordered, plain<track_cache_clear>},
        {"open_in_browser", {text("url")}, Worker, open_in_browser},
        {"open_note_link", {text("url")}, Worker, open_note_link},
        {"save_text_file", {text("suggestedName"), text("contents")}, Worker, save_text_file},
        {"begin_sign_in", {}, Worker, begin_sign_in},
        {"await_sign_in", {}, Worker, await_sign_in},
        {"cancel_sign_in", {}, Window, cancel_sign_in},
        {"account_exchange", {text("code"), text("verifier")}, Worker, plain<account_exchange>},
        {"account_whoami", {}, Worker, plain<account_whoami>},
        {"account_destinations", {}, Worker, plain<account_destinations>},
        {"account_sign_out", {}, Worker, plain<account_sign_out>},
        {"account_signed_in", {}, Worker, plain<account_signed_in>},
        {"titlebar_default", {}, Window, titlebar_default},
        {"titlebar_appearance", {}, Window, titlebar_appearance},
        {"titlebar_install", {}, Window, titlebar_install},
        {"titlebar_set_max_button",
         {number("x"), number("y"), number("width"), number("height")},
         Window,
         titlebar_set_max_button},
        {"titlebar_max_hovered", {}, Window, titlebar_max_hovered},
        {"send_notification",
         {text("id"), text("title"), text("body"), text("target")},
         Window,
         send_notification},
    };
}

bool fits(ArgType type, const Value& v) {
    switch (type) {
    case ArgType::Text:
        return v.is_string();
    case ArgType::Number:
        return v.is_number();
    case ArgType::TextOrNull:
        // Null is accepted here as a present value; a missing key never gets this far and is
        // judged by the spec's required flag.
        return v.is_string() || v.is_null();
    case ArgType::Any:
        return true;
    }
    // Reached only by a value outside the enumerators; without a default case a compiler can warn
    // when a new one is not handled.
    return false;
}

std::string_view type_words(ArgType type) {
    switch (type) {
    case ArgType::Text:
        return "a text";
    case ArgType::Number:
        return "a number";
    case ArgType::TextOrNull:
        return "a text or null";
    case ArgType::Any:
        return "a value";
    }
    return "a value";
}

} // namespace

const std::vector<Command>& command_table() {
    // Built on the first call, which the language makes safe when several threads arrive at once.
    static const std::vector<Command> table = build_table();
    return table;
}

const Command* find_command(std::string_view name) {
    for (const auto& row : command_table())
        if (row.name == name) return &row;
    return nullptr;
}

std::string unknown_command_text(std::string_view name) {
    return "ElvoTrack has no command named \"" + std::string(name) + "\"";
}

std::optional<std::string> argument_refusal(const Command& command, const Value& args) {
    const std::string name(command.name);
    // Null counts as having no arguments, so a command without required ones accepts it.
    if (!args.is_object() && !args.is_null())
        return "The command " + name + " takes its arguments as one object";
    // Stops at the first spec that fails. For set_setting, {"key": 5} is refused with "needs key
    // as a text", and the missing value is not mentioned.
    for (const auto& spec : command.args) {
        const std::string arg(spec.name);
        const auto it = args.is_object() ? args.find(arg) : args.end();
        if (!args.is_object() || it == args.end()) {
            if (spec.required) return "The command " + name + " is missing its argument " + arg;
            // An absent optional argument passes, so its handler has to look before reading it, as
            // track_cache_write does with tag.
            continue;
        }
        if (!fits(spec.type, *it))
            return "The command " + name + " needs " + arg + " as " +
                   std::string(type_words(spec.type));
    }
    return std::nullopt;
}

Answer call_command(const Command& command, const Value& message, Context& ctx) {
    // The contains test comes first because a const JSON value must not be subscripted with a
    // missing key. The handler works on this local copy, so references into it end with the call.
    const Value args = message.contains("args") ? message["args"] : Value::object();
    if (auto refusal = argument_refusal(command, args)) return fail(*refusal);
    return command.handler(args, ctx);
}

const Command* command_named_first(std::string_view message) {
    constexpr std::string_view lead = "{\"command\":\"";
    // The match is byte for byte, so even a space after the brace gives nothing. In
    // {"command":"about_info","args":{}} the lead is 12 characters, the next quote is at index 10
    // of the remainder, and those 10 characters are looked up.
    if (!message.starts_with(lead)) return nullptr;
    const auto name = message.substr(lead.size());
    const auto end = name.find('"');
    if (end == std::string_view::npos) return nullptr;
    return find_command(name.substr(0, end));
}

} // namespace elvo::host
