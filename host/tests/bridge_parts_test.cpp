#include "bridge_parts.hpp"

#include <gtest/gtest.h>

namespace elvo::host {
namespace {

TEST(AnswerParts, CutsNeverSplitACharacter) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::vector<std::size_t> cuts;
    } cases[] = {
        {"", 4, {}},
        {"abcdefghij", 4, {4, 8, 10}},
        {"abcd", 4, {4}},
        {"abc" + euro + "d", 4, {3, 7}}, // the euro sign would straddle the first cut
        {emoji + emoji, 5, {4, 8}},      // a 4-byte character is never split
        {"a" + emoji + "bc", 4, {1, 5, 7}},
        {euro + euro + euro, 7, {6, 9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_cuts(c.text, c.max), c.cuts) << c.text;
    }
}

TEST(AnswerParts, PartsJoinToTheAnswerAndTheLastOneForgetsIt) {
    AnswerParts parts;
    std::string text;
    while (text.size() < 2 * AnswerParts::PART_BYTES + 10)
        text += "{\"title\":\"Caf\xC3\xA9 \xE2\x82\xAC\"},";
    const auto kept = parts.keep(text);
    ASSERT_EQ(kept.count, 3u);
    std::string joined;
    for (std::size_t i = 0; i < kept.count; ++i) {
        const auto part = parts.take(kept.id, i);
        ASSERT_TRUE(part);
        EXPECT_LE(part->size(), AnswerParts::PART_BYTES);
        joined += *part;
    }
    EXPECT_EQ(joined, text);
    EXPECT_FALSE(parts.take(kept.id, 0)) << "taken in full, the answer is gone";
    EXPECT_FALSE(parts.take(kept.id + 1, 0)) << "an unknown answer has no parts";
}

TEST(AnswerParts, NewerAnswersPushOutTheOldestUnread) {
    AnswerParts parts;
    const std::string text(AnswerParts::PART_BYTES + 1, 'x');
    const auto first = parts.keep(text);
    AnswerParts::Kept last{};
    for (std::size_t i = 0; i < AnswerParts::KEPT; ++i)
        last = parts.keep(text);
    EXPECT_FALSE(parts.take(first.id, 0));
    EXPECT_FALSE(parts.take(last.id, 2)) << "past the last part";
    EXPECT_TRUE(parts.take(last.id, 1));
}

TEST(MessageParts, PartsInOrderJoinAndAnythingElseIsRefused) {
    using O = MessageParts::Outcome;
    MessageParts parts;
    std::string whole;
    EXPECT_EQ(parts.add(7, 0, 3, "{\"command\":", whole), O::More);
    EXPECT_EQ(parts.add(8, 0, 2, "[1,", whole), O::More) << "another message alongside";
    EXPECT_EQ(parts.add(7, 1, 3, "\"x\",", whole), O::More);
    EXPECT_EQ(parts.add(8, 1, 2, "2]", whole), O::Whole);
    EXPECT_EQ(whole, "[1,2]");
    EXPECT_EQ(parts.add(7, 2, 3, "\"args\":{}}", whole), O::Whole);
    EXPECT_EQ(whole, "{\"command\":\"x\",\"args\":{}}");

    struct Case {
        const char* what;
        std::size_t index, count;
    } refused[] = {
        {"a part skipped", 2, 3}, {"a count that changed", 1, 4}, {"past the count", 3, 3}};
    for (const auto& c : refused) {
        EXPECT_EQ(parts.add(9, 0, 3, "a", whole), O::More);
        EXPECT_EQ(parts.add(9, c.index, c.count, "b", whole), O::Refused) << c.what;
        EXPECT_EQ(parts.add(9, 1, 3, "b", whole), O::Refused) << c.what << ": the message is gone";
    }
    EXPECT_EQ(parts.add(10, 1, 2, "b", whole), O::Refused) << "no first part";

    const std::string big(MessageParts::MAX_BYTES / 2 + 1, 'x');
    EXPECT_EQ(parts.add(11, 0, 3, big, whole), O::More);
    EXPECT_EQ(parts.add(11, 1, 3, big, whole), O::Refused) << "over the limit";
}

} // namespace
} // namespace elvo::host
