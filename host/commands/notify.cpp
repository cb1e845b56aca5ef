#include "notify.hpp"

namespace elvo::host {

Answer send_notification(const Value& args, Context& ctx) {
    Notice notice;
    std::size_t bytes = 0;
    for (auto [name, text] :
         {std::pair{"id", &notice.id}, std::pair{"title", &notice.title},
          std::pair{"body", &notice.body}, std::pair{"target", &notice.target}}) {
        *text = args.at(name).get<std::string>();
        bytes += text->size();
    }
    // The page's notices are a line or four; anything longer is not one of them.
    if (bytes > MAX_NOTICE_BYTES) return fail(std::string(NOTICE_TOO_LONG));
    if (const Status shown = ctx.desktop.notify(notice); !shown) return fail(shown.error());
    return Value(nullptr);
}

} // namespace elvo::host
