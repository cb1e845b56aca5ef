#pragma once
// Long texts cross the bridge in parts. A string between the page and the window's thread costs
// that thread time in proportion to its length (about 100 ms a megabyte on a busy machine), so a
// big board's item list or its kept copy in one piece would freeze the window; in parts, the
// window's thread handles other events between them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elvo::host {

// Where to cut UTF-8 `text` into pieces of at most `max_bytes` (at least 4) without splitting a
// character: the end offset of each piece, the last one `text.size()`; none for empty text.
std::vector<std::size_t> utf8_cuts(std::string_view text, std::size_t max_bytes);

// A long answer, kept until the page has asked for each of its parts in turn: forgotten once its
// last part is taken, or when newer ones push it out.
class AnswerParts {
public:
    static constexpr std::size_t PART_BYTES = 256 * 1024;
    // Answers kept at once: the page reads one answer's parts right away, a few may overlap.
    static constexpr std::size_t KEPT = 16;

    struct Kept {
        unsigned id;
        std::size_t count;
    };
    // Keeps `text` (longer than PART_BYTES) for reading in parts.
    Kept keep(std::string text);
    // Part `index` of answer `id`, or nothing for an unknown answer or part.
    std::optional<std::string> take(unsigned id, std::size_t index);

private:
    struct Answer {
        std::string text;
        std::vector<std::size_t> cuts;
    };
    std::map<unsigned, Answer> answers_;
    unsigned next_id_ = 1;
};

// A long message the page sends in parts, in order, each naming the message and the count: joined
// when its last part arrives.
class MessageParts {
public:
    // The longest message taken (the kept copy is at most 64 MiB, and JSON text around it).
    static constexpr std::size_t MAX_BYTES = 80u << 20;

    enum class Outcome { More, Whole, Refused };
    // Adds part `index` of `count` of message `id`; on Whole, `whole` holds the joined message.
    // Out of order, past the count or over MAX_BYTES, the message is dropped and Refused.
    Outcome add(unsigned id, std::size_t index, std::size_t count, std::string_view part,
                std::string& whole);

private:
    struct Message {
        std::size_t count;
        std::size_t received;
        std::string text;
    };
    std::map<unsigned, Message> messages_;
};

} // namespace elvo::host
