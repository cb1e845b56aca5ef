#pragma once
// The bridge between the page and the host. The page posts JSON text; the bridge reads it, checks
// it against the command table and runs the command on the window's thread or a worker's, and
// answers with JSON text or the failure text. A worker writes its answer as text itself, and an
// answer of megabytes is handed over in parts, so the window's thread is never held for long; an
// answer that arrives after the bridge has gone is dropped. Window operations are passed to the
// window.

#include "bridge_parts.hpp"
#include "command_table.hpp"
#include "gobject_ptr.hpp"
#include "worker_pool.hpp"

#include <functional>
#include <memory>
#include <string>
#include <webkit2/webkit2.h>

namespace elvo::host {

// The text the page receives for `v` (invalid UTF-8 replaced, never thrown on).
std::string to_json_text(const Value& v);

class Bridge {
public:
    using WindowOps = std::function<Answer(const std::string& name, const Value& message)>;

    Bridge(Context& context, WindowOps window_ops);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // A content manager that injects the page's side of the bridge into the page's top frame and
    // sends the page's messages here.
    GObjectPtr<WebKitUserContentManager> make_content_manager();
    // The view whose page may use the bridge, and only while it shows the page's own origin.
    void attach(WebKitWebView* view) { view_ = view; }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self);
    void handle(const char* text, WebKitScriptMessageReply* reply, JSCContext* js);
    // Hands `text` to the page: in one piece, or in parts when it is long (see AnswerParts).
    void answer(WebKitScriptMessageReply* reply, JSCContext* js, Result<std::string> text);
    void answer_part(const Value& message, WebKitScriptMessageReply* reply, JSCContext* js);
    MessageParts::Outcome message_part(JSCValue* part, std::string& whole);
    void run_off_window(const Command& command, std::shared_ptr<const std::string> text,
                        std::shared_ptr<Value> message, WebKitScriptMessageReply* reply,
                        JSCContext* js);

    Context& context_;
    WindowOps window_ops_;
    WebKitWebView* view_ = nullptr;
    // Late answers check it: one that arrives after the bridge has gone is dropped.
    std::shared_ptr<Bridge*> alive_;
    std::unique_ptr<WorkerPool> pool_;
    // The kept copy's file work, one command at a time in the order asked.
    std::unique_ptr<WorkerPool> ordered_;
    // Long answers the page is reading in parts (used on the window's thread only).
    AnswerParts parts_;
    // Long messages the page is sending in parts (window's thread only).
    MessageParts incoming_;
};

} // namespace elvo::host
