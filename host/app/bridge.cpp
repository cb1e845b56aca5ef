/*
 * Receives the page's messages, runs what they ask for and sends the answers back. A message
 * enters at on_message, which checks the view's address, joins long messages from their parts and
 * picks a route. Text whose first member names a command for a worker goes unparsed to
 * run_off_window; the rest is parsed in handle on the window's thread. Both routes end in answer,
 * which sends a short text whole and leaves a long one in parts_ for the page to fetch through
 * answer_part. Workers reach the bridge again through on_window_thread, so parts_ and incoming_
 * need no lock.
 */
#include "bridge.hpp"

#include "bridge_script.hpp"
#include "page_scheme.hpp"
#include "window_thread.hpp"

namespace elvo::host {

namespace {

constexpr const char* MESSAGE_HANDLER = "elvoHost";
constexpr const char* BRIDGE_OWN_PAGE_ONLY = "ElvoTrack's bridge answers only its own page";
constexpr const char* BRIDGE_MESSAGE_UNREADABLE = "ElvoTrack's bridge could not read the message";

// An answer as the page receives it: JSON text, or the failure text.
using AnswerText = Result<std::string>;

// For a worker's command this runs on the worker, so writing out a large answer costs the window's
// thread nothing. A failure keeps its plain text and is not turned into JSON.
AnswerText as_text(const Answer& answer) {
    if (!answer.ok()) return fail(answer.error());
    return to_json_text(answer.value());
}

// A value resolves the page's promise and an error message rejects it. Passing c_str() would cut a
// text at a zero byte, but JSON text holds none, as control characters are written as escapes.
void reply_with_text(WebKitScriptMessageReply* reply, JSCContext* js, const AnswerText& answer) {
    if (answer.ok()) {
        GObjectPtr<JSCValue> text(jsc_value_new_string(js, answer.value().c_str()));
        webkit_script_message_reply_return_value(reply, text.get());
    } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    }
}

// The reply a worker's answer goes to, held until the answer is handed over on the window's thread.
struct HeldReply {
    std::unique_ptr<WebKitScriptMessageReply, decltype(&webkit_script_message_reply_unref)> reply;
    GObjectPtr<JSCContext> js;

    // Takes a reference of its own to both objects, because the borrowed pointers need not outlive
    // the signal handler that passes them on.
    HeldReply(WebKitScriptMessageReply* r, JSCContext* context)
        : reply(webkit_script_message_reply_ref(r), &webkit_script_message_reply_unref),
          js(GObjectPtr<JSCContext>::ref(context)) {}
};

} // namespace

std::string to_json_text(const Value& v) {
    return v.dump(-1, ' ', false, Value::error_handler_t::replace);
}

Bridge::Bridge(Context& context, WindowOps window_ops)
    : context_(context), window_ops_(std::move(window_ops)),
      alive_(std::make_shared<Bridge*>(this)), pool_(std::make_unique<WorkerPool>()),
      ordered_(std::make_unique<WorkerPool>(1)) {}

Bridge::~Bridge() {
    // Ends the bridge's life for late answers before the members go. A successful lock() keeps the
    // shared pointer's cell alive but not the bridge itself, so the bridge has to be destroyed on
    // the window's thread, where those answers run.
    alive_.reset();
}

GObjectPtr<WebKitUserContentManager> Bridge::make_content_manager() {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string origin_pattern = std::string(PAGE_ORIGIN) + "/*";
    const char* allow[] = {origin_pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(BRIDGE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
    // The part after "::" must stay equal to MESSAGE_HANDLER and to the handler name the injected
    // script looks up. Connecting before the name is registered leaves no moment when a message
    // could arrive unheard.
    g_signal_connect(content.get(), "script-message-with-reply-received::elvoHost",
                     G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content.get(), MESSAGE_HANDLER, nullptr);
    return content;
}

// Returns TRUE on all paths: the reply has either been given here or is held by a worker's job
// that gives it later.
gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
    auto* b = static_cast<Bridge*>(self);
    // Only the page on its own origin may use the bridge, whatever frame or script posts.
    const char* uri = b->view_ ? webkit_web_view_get_uri(b->view_) : nullptr;
    // Until attach has set a view, the address is null and the message is refused.
    if (!uri || !is_page_uri(uri)) {
        webkit_script_message_reply_return_error_message(reply, BRIDGE_OWN_PAGE_ONLY);
        return TRUE;
    }
    JSCContext* js = jsc_value_get_context(message);
    auto text = std::make_shared<std::string>();
    // Stays Refused for a message that is neither an array nor a string, which then gets the
    // unreadable failure.
    auto outcome = MessageParts::Outcome::Refused;
    if (jsc_value_is_array(message)) {
        outcome = b->message_part(message, *text);
    } else if (jsc_value_is_string(message)) {
        std::unique_ptr<char, decltype(&g_free)> whole(jsc_value_to_string(message), g_free);
        if (whole) text->assign(whole.get());
        outcome = MessageParts::Outcome::Whole;
    }
    if (outcome != MessageParts::Outcome::Whole) {
        // A part before the last is taken without an answer of its own.
        reply_with_text(reply, js,
                        outcome == MessageParts::Outcome::More ? AnswerText(std::string("null"))
                                                               : fail(BRIDGE_MESSAGE_UNREADABLE));
        return TRUE;
    }
    // A command that runs off the window's thread is read there too: its message may be
    // megabytes (the kept copy).
    if (const Command* command = command_named_first(text->c_str());
        command && command->runs != Runs::Window) {
        b->run_off_window(*command, std::move(text), nullptr, reply, js);
        return TRUE;
    }
    // Takes window operations, requests for answer parts, commands for the window's thread and
    // whatever was not recognised by its first member.
    b->handle(text->c_str(), reply, js);
    return TRUE;
}

// [message, index, count, text]: one part of a long message (see MessageParts).
MessageParts::Outcome Bridge::message_part(JSCValue* part, std::string& whole) {
    const auto at = [part](guint i) {
        return GObjectPtr<JSCValue>(jsc_value_object_get_property_at_index(part, i));
    };
    // An array that is too short yields undefined for the missing places, which the checks below
    // refuse.
    const auto id = at(0), index = at(1), count = at(2), text = at(3);
    // The range test keeps the value within an int32, and the comparison then refuses fractions:
    // 2.5 converts to 2, which differs from 2.5. NaN fails the range test.
    const auto whole_number = [](JSCValue* v) {
        return jsc_value_is_number(v) && jsc_value_to_double(v) >= 0 &&
               jsc_value_to_double(v) <= 1e9 &&
               jsc_value_to_double(v) == static_cast<double>(jsc_value_to_int32(v));
    };
    if (!whole_number(id.get()) || !whole_number(index.get()) || !whole_number(count.get()) ||
        !jsc_value_is_string(text.get()))
        return MessageParts::Outcome::Refused;
    std::unique_ptr<char, decltype(&g_free)> piece(jsc_value_to_string(text.get()), g_free);
    return incoming_.add(static_cast<unsigned>(jsc_value_to_int32(id.get())),
                         static_cast<std::size_t>(jsc_value_to_int32(index.get())),
                         static_cast<std::size_t>(jsc_value_to_int32(count.get())),
                         piece ? piece.get() : "", whole);
}

void Bridge::answer(WebKitScriptMessageReply* reply, JSCContext* js, AnswerText text) {
    // The limit counts bytes, and a text of exactly PART_BYTES still goes in one piece. Failures
    // are sent whole whatever their length.
    if (!text.ok() || text.value().size() <= AnswerParts::PART_BYTES)
        return reply_with_text(reply, js, text);
    const auto kept = parts_.keep(std::move(text.value()));
    // [answer, parts]: the page's side of the bridge asks for each part and joins them.
    GObjectPtr<JSCValue> head(jsc_value_new_array(js, G_TYPE_UINT, kept.id, G_TYPE_UINT,
                                                  static_cast<guint>(kept.count), G_TYPE_NONE));
    // The page tells this array from a finished answer by its type. For [7, 3] it asks for part 7
    // at index 0, 1 and 2.
    webkit_script_message_reply_return_value(reply, head.get());
}

void Bridge::answer_part(const Value& message, WebKitScriptMessageReply* reply, JSCContext* js) {
    // Used without a check against end(), since handle calls this method only when the member is
    // there.
    const auto id = message.find("part");
    const auto index = message.find("index");
    std::optional<std::string> part;
    // The parser stores whole numbers from zero up as unsigned, so -1 or 1.5 is refused here.
    if (id->is_number_unsigned() && index != message.end() && index->is_number_unsigned())
        part = parts_.take(id->get<unsigned>(), index->get<std::size_t>());
    if (!part) return reply_with_text(reply, js, fail(BRIDGE_MESSAGE_UNREADABLE));
    // Goes out directly and not through answer, which could split a part again.
    reply_with_text(reply, js, std::move(*part));
}

void Bridge::handle(const char* text, WebKitScriptMessageReply* reply, JSCContext* js) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // is refused on the next line.
    Value message = Value::parse(text, nullptr, false);
    if (!message.is_object()) return answer(reply, js, fail(BRIDGE_MESSAGE_UNREADABLE));
    // The order of these tests decides what a message with several of the members means: "part"
    // comes before "window", and "window" before "command".
    if (message.contains("part")) return answer_part(message, reply, js);
    if (const auto op = message.find("window"); op != message.end() && op->is_string())
        return answer(reply, js, as_text(window_ops_(op->get<std::string>(), message)));
    const auto name = message.find("command");
    if (name == message.end() || !name->is_string())
        return answer(reply, js, fail(BRIDGE_MESSAGE_UNREADABLE));
    const Command* command = find_command(name->get_ref<const std::string&>());
    if (!command) return answer(reply, js, fail(unknown_command_text(name->get<std::string>())));
    if (command->runs == Runs::Window)
        return answer(reply, js, as_text(call_command(*command, message, context_)));
    // Reached when the command was not recognised from the start of the text. The message is
    // already parsed, so the value is moved to the worker to save a second parse.
    run_off_window(*command, nullptr, std::make_shared<Value>(std::move(message)), reply, js);
}

// Runs the command on its worker with the message as text (read there) or already read, and
// hands the answer back on the window's thread.
void Bridge::run_off_window(const Command& command, std::shared_ptr<const std::string> text,
                            std::shared_ptr<Value> message, WebKitScriptMessageReply* reply,
                            JSCContext* js) {
    // Ordered commands share a pool of one worker, so one finishes before the next starts; the
    // others may overlap. The job keeps a reference to the command, which must outlive it.
    WorkerPool& lane = command.runs == Runs::Ordered ? *ordered_ : *pool_;
    // The reply is let go only on the window's thread: WebKit's objects are not for other threads.
    lane.submit([held = std::make_shared<HeldReply>(reply, js), alive = std::weak_ptr(alive_),
                 &command, text, message, this]() mutable {
        // Callers pass either the text or the value and leave the other null.
        Value read = message ? std::move(*message) : Value::parse(*text, nullptr, false);
        // The first member named the command; any other reading of the text is refused.
        const auto name = read.is_object() ? read.find("command") : read.end();
        AnswerText answer = std::string();
        // With a repeated member the parser keeps the last one, so {"command":"a","command":"b"}
        // is routed as a but reads as b, and is refused. Without this check, b could run on the
        // wrong thread.
        if (!read.is_object() || read.contains("window") || name == read.end() ||
            !name->is_string() || name->get_ref<const std::string&>() != command.name)
            answer = fail(BRIDGE_MESSAGE_UNREADABLE);
        else
            answer = as_text(call_command(command, read, context_));
        // Moving held leaves the worker's job without a reference, so the last one is dropped on
        // the window's thread even when the bridge has gone and the answer is discarded.
        on_window_thread([held = std::move(held), alive, answer = std::move(answer)]() mutable {
            if (const auto bridge = alive.lock())
                (*bridge)->answer(held->reply.get(), held->js.get(), std::move(answer));
        });
    });
}

} // namespace elvo::host
