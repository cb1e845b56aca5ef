// One table of cases per helper; the odd rows say why they are there.

#include "elvo/text.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace elvo::text;

namespace {
constexpr std::string_view kBad = "\xEF\xBF\xBD"; // U+FFFD

std::string with_bad(std::string_view before, std::string_view after) {
    return std::string(before) + std::string(kBad) + std::string(after);
}
} // namespace

TEST(SharedText, Utf8SequenceLengthAndCodePoint) {
    struct Case {
        std::string_view bytes;
        std::size_t length;
        char32_t cp;
    };
    const std::vector<Case> cases = {
        {"A", 1, U'A'},
        {"\xC3\xA9x", 2, U'\u00E9'}, // only the first sequence
        {"\xE2\x82\xAC", 3, U'\u20AC'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'}, // the last code point
        {"\x80", 0, 0},                         // a continuation byte alone
        {"\xC0\xAF", 0, 0},                     // overlong "/"
        {"\xE0\x80\xAF", 0, 0},                 // overlong "/" in three bytes
        {"\xF0\x80\x80\xAF", 0, 0},             // and in four
        {"\xED\xA0\x80", 0, 0},                 // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},             // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0, 0},         // five-byte forms are gone
        {"\xE2\x82", 0, 0},                     // cut short
        {"\xE2\x28\xA1", 0, 0},                 // a byte that does not continue
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8_sequence(c.bytes, cp), c.length) << testing::PrintToString(c.bytes);
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(SharedText, Utf8Validity) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"", true},
        {"plain", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {std::string_view("a\0b", 3), true}, // NUL is text to UTF-8; callers refuse controls
        {"\xC3", false},                     // cut short at the end
        {"\xC3\xA9\xA9", false},             // a continuation too many
        {"\xC1\xBF", false},                 // overlong
        {"\xED\xBF\xBF", false},             // a surrogate
        {"\xF5\x80\x80\x80", false},         // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(valid_utf8(bytes), valid) << testing::PrintToString(bytes);
}

TEST(SharedText, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         with_bad("a", "b")},
        {"a\xE2\x82", with_bad("a", "")}, // one replacement for a cut-short sequence
        {"\xE2\x82"
         "b",
         with_bad("", "b")},
        {"\xF0\x9F\x98", with_bad("", "")},
        {"\xC0\xAF", with_bad("", "") + std::string(kBad)}, // C0 starts nothing: two bad bytes
        {"\xED\xA0\x80", with_bad("", "") + std::string(kBad) + std::string(kBad)}, // surrogate
        {"\xF4\x90\x80\x80",
         std::string(kBad) + std::string(kBad) + std::string(kBad) + std::string(kBad)},
    };
    for (const auto& [bytes, want] : cases)
        EXPECT_EQ(utf8_lossy(bytes), want) << testing::PrintToString(bytes);
}

TEST(SharedText, CodePointsOfTextWithBadBytes) {
    std::u32string seen;
    for_each_code_point("a\xC3\xA9\xFF\xE2\x82\xAC", [&](char32_t c) { seen.push_back(c); });
    EXPECT_EQ(seen, U"a\u00E9\uFFFD\u20AC");
}

TEST(SharedText, ControlCharacters) {
    const std::vector<std::pair<char32_t, bool>> cases = {
        {0x00, true}, {0x09, true}, {0x1F, true}, {0x20, false}, {0x7E, false},
        {0x7F, true}, {0x80, true}, {0x9F, true}, {0xA0, false}, {0x2028, false},
    };
    for (const auto& [c, control] : cases)
        EXPECT_EQ(is_control(c), control) << static_cast<unsigned>(c);
}

TEST(SharedText, TrimsAsciiSpaceOnly) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"  a b \t\r\n", "a b"},
        {"\v\fa\f\v", "a"},
        {" \t ", ""},
        {"", ""},
        {"\xC2\xA0"
         "a\xC2\xA0",
         "\xC2\xA0"
         "a\xC2\xA0"}, // no-break space is not ASCII
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(trim_ascii(text), want) << testing::PrintToString(text);
}

TEST(SharedText, StrictPercentDecoding) {
    struct Case {
        std::string_view text;
        Plus plus;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"a%20b%2Fc", Plus::literal, "a b/c"},
        {"%c3%A9", Plus::literal, "\xC3\xA9"}, // either case of digit
        {"a+b", Plus::space, "a b"},           // a form or a query
        {"a+b", Plus::literal, "a+b"},         // a path
        {"%2B", Plus::space, "+"},             // an escaped plus is a plus
        {"100%", Plus::literal, std::nullopt}, // "%" at the end
        {"%4", Plus::literal, std::nullopt},   // one digit, then the end
        {"%zz", Plus::literal, std::nullopt},  // not hexadecimal
        {"%4g", Plus::literal, std::nullopt},
        {"%FF", Plus::literal, std::nullopt},    // decodes, but not to UTF-8
        {"%C0%AF", Plus::literal, std::nullopt}, // an overlong "/" smuggled in
        {"%ED%A0%80", Plus::literal, std::nullopt},
        {"", Plus::space, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode(c.text, c.plus), c.want) << testing::PrintToString(c.text);
}

TEST(SharedText, LossyPercentDecoding) {
    struct Case {
        std::string_view text;
        Plus plus;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"a%20b", Plus::literal, "a b"},
        {"a+b", Plus::space, "a b"},
        {"a+b", Plus::literal, "a+b"},
        {"100%", Plus::space, "100%"}, // a "%" that starts no escape stays
        {"%4", Plus::space, "%4"},
        {"%zz%41", Plus::space, "%zzA"},
        {"%%41", Plus::space, "%A"},
        {"%FFok", Plus::space, with_bad("", "ok")}, // bytes that are not UTF-8 are replaced
        {"%E2%82", Plus::literal, with_bad("", "")},
        {"%ED%A0%80", Plus::literal, std::string(kBad) + std::string(kBad) + std::string(kBad)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode_lossy(c.text, c.plus), c.want) << testing::PrintToString(c.text);
}

TEST(SharedText, HexDigits) {
    const std::vector<std::pair<char, int>> cases = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
        {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1},
    };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(hex_digit(c), value) << c;
}

TEST(SharedText, HexEncoding) {
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"", ""},
        {"\x01\xAB\xff", "01abff"}, // lower case, two digits a byte
        {std::string_view("\0\x10", 2), "0010"},
        {"Az", "417a"},
    };
    for (const auto& [bytes, want] : cases)
        EXPECT_EQ(hex(bytes), want) << testing::PrintToString(bytes);
}
