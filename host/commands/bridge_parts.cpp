/*
 * Cuts long answers into pieces that are fetched one by one, and joins long messages that arrive
 * in pieces. AnswerParts stores each text with its cut offsets and copies out one slice per
 * request; MessageParts appends to one text per message and hands it over at the last part. Both
 * hold at most KEPT entries, evicting the lowest id first.
 */
#include "bridge_parts.hpp"

namespace elvo::host {

std::vector<std::size_t> utf8_cuts(std::string_view text, std::size_t max_bytes) {
    std::vector<std::size_t> cuts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(start + max_bytes, text.size());
        // Back off continuation bytes so that the next piece starts a character.
        while (end < text.size() && end > start + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        cuts.push_back(end);
        start = end;
    }
    return cuts;
}

AnswerParts::Kept AnswerParts::keep(std::string text) {
    if (answers_.size() >= KEPT) answers_.erase(answers_.begin()); // the oldest
    const unsigned id = next_id_++;
    auto cuts = utf8_cuts(text, PART_BYTES);
    const std::size_t count = cuts.size();
    answers_.emplace(id, Answer{std::move(text), std::move(cuts)});
    return {id, count};
}

std::optional<std::string> AnswerParts::take(unsigned id, std::size_t index) {
    const auto it = answers_.find(id);
    if (it == answers_.end() || index >= it->second.cuts.size()) return std::nullopt;
    const auto& a = it->second;
    const std::size_t start = index == 0 ? 0 : a.cuts[index - 1];
    std::string part = a.text.substr(start, a.cuts[index] - start);
    // The slice is already copied, so erasing the entry it came from does not affect it.
    if (index + 1 == a.cuts.size()) answers_.erase(it);
    return part;
}

MessageParts::Outcome MessageParts::add(unsigned id, std::size_t index, std::size_t count,
                                        std::string_view part, std::string& whole) {
    if (index == 0) {
        if (messages_.size() >= AnswerParts::KEPT) messages_.erase(messages_.begin());
        messages_[id] = Message{count, 0, {}};
    }
    const auto it = messages_.find(id);
    if (it == messages_.end()) return Outcome::Refused;
    Message& m = it->second;
    // Part 0 passes through this check too, so a count of 0 is refused at once.
    if (index != m.received || count != m.count || index >= count ||
        m.text.size() + part.size() > MAX_BYTES) {
        messages_.erase(it);
        return Outcome::Refused;
    }
    m.text.append(part);
    if (++m.received < m.count) return Outcome::More;
    whole = std::move(m.text);
    messages_.erase(it);
    return Outcome::Whole;
}

} // namespace elvo::host
