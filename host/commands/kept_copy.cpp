/*
 * Keeps one text entry on disk, wrapped in JSON beside a tag derived from the device token.
 * Writing requires the caller to present the current tag, and reading returns the entry only if
 * the stored tag still matches; otherwise the file is removed. A changed token therefore makes an
 * old copy unusable without anyone rewriting it. Read, write and clear share the same file and
 * part file, so they must not overlap.
 */
#include "kept_copy.hpp"

#include "elvo/app_folder.hpp"
#include "elvo/atomic_file.hpp"
#include "elvo/text.hpp"
#include "elvo/token_store.hpp"
#include "elvo/unique_fd.hpp"
#include "track_request.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace elvo::host {

namespace fs = std::filesystem;

namespace {

// Fixed forever: older files are only readable while the label stays the same.
constexpr std::string_view TAG_LABEL = "elvotrack.cache:";
// Catches an edit that changes the label's length; one of equal length would still compile and
// change every tag.
static_assert(TAG_LABEL.size() == 16);

void remove_quietly(const fs::path& p) {
    std::error_code ignored;
    // The error_code overload reports failure through its argument instead of throwing, and a
    // missing file is no error.
    fs::remove(p, ignored);
}

// The whole file; nothing when it is missing; a failure text when it cannot be read.
Result<std::optional<std::string>> read_whole(const fs::path& p, std::uint64_t limit,
                                              bool& too_large) {
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail(std::generic_category().message(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(std::generic_category().message(errno));
    // An oversized file is refused before any of it is loaded. The result then looks like a
    // missing file, so the caller must start too_large as false and test it first.
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        too_large = true;
        return std::optional<std::string>();
    }
    std::string bytes;
    std::array<char, 1 << 16> buf{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::generic_category().message(errno));
        if (n == 0) break;
        bytes.append(buf.data(), static_cast<std::size_t>(n));
        // Checked after each chunk, so memory use passes the limit by at most one 65,536-byte
        // buffer.
        if (bytes.size() > limit) { // grew while read
            too_large = true;
            return std::optional<std::string>();
        }
    }
    return std::optional<std::string>(std::move(bytes));
}

} // namespace

std::string sign_in_tag(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    std::string input(TAG_LABEL);
    input.append(token);
    // The label goes in front of the token, so the tag differs from a plain SHA-256 of the token.
    // The 32 digest bytes become 64 hexadecimal characters.
    EVP_Digest(input.data(), input.size(), digest.data(), &len, EVP_sha256(), nullptr);
    return elvo::text::hex({reinterpret_cast<const char*>(digest.data()), len});
}

std::optional<std::string> current_sign_in_tag() {
    const auto token = token::read_token();
    if (!token) return std::nullopt;
    return sign_in_tag(*token);
}

Answer track_cache_tag(const Value&) {
    // This is the value track_cache_write expects back as its tag argument.
    const auto tag = current_sign_in_tag();
    return tag ? Value(*tag) : Value(nullptr);
}

Answer track_cache_read(const Value&) {
    const auto folder = app_folder();
    if (!folder) return fail(folder.error());
    const auto tag = current_sign_in_tag();
    const fs::path file = *folder / CACHE_FILE;
    // Clears a part file left by an interrupted write. This relies on no write being under way,
    // since it would delete that write's part file too.
    remove_quietly(*folder / CACHE_PART_FILE);

    bool too_large = false;
    auto bytes = read_whole(file, MAX_CACHE_FILE_BYTES, too_large);
    // A file that cannot be read is treated like an absent copy, so the page gets null and no
    // error.
    if (!bytes || too_large) {
        remove_quietly(file);
        return Value(nullptr);
    }
    if (!*bytes) return Value(nullptr);

    // With exceptions turned off, damaged text gives a discarded value, which fails the is_object
    // test below.
    const Value stored = Value::parse(**bytes, nullptr, false);
    const bool shaped = stored.is_object() && stored.contains("tokenTag") &&
                        stored["tokenTag"].is_string() && stored.contains("entry") &&
                        stored["entry"].is_string();
    // Without a current token there is no tag, so even a well-formed file falls through to
    // removal.
    if (shaped && tag && stored["tokenTag"] == *tag) {
        const auto& entry = stored["entry"].get_ref<const std::string&>();
        if (entry.size() <= MAX_CACHE_ENTRY_BYTES) return Value(entry);
    }
    // Damaged, signed out, another sign-in's or oversized: never shown, so not kept either.
    remove_quietly(file);
    return Value(nullptr);
}

Answer track_cache_write(const Value& args) {
    const auto tag = current_sign_in_tag();
    if (!tag) return fail(std::string(SIGN_IN_FIRST));
    const auto presented = args.find("tag");
    // The row lets tag be absent or null, but both are refused here just like a tag from another
    // sign-in.
    if (presented == args.end() || !presented->is_string() || *presented != *tag)
        return fail(std::string(SIGN_IN_CHANGED));
    const auto folder = app_folder();
    if (!folder) return fail(folder.error());
    const auto& text = args.at("text").get_ref<const std::string&>();
    if (text.size() > MAX_CACHE_ENTRY_BYTES) return fail(std::string(CACHE_TOO_LARGE));

    // Each inner pair starts with a string, so this list becomes a JSON object and not an array.
    const Value stored{{"tokenTag", *tag}, {"entry", text}};
    const Status written =
        replace_file_atomically(*folder / CACHE_FILE, *folder / CACHE_PART_FILE, stored.dump());
    if (!written) return fail(written.error());
    return Value(nullptr);
}

Answer track_cache_clear(const Value&) {
    const auto folder = app_folder();
    if (!folder) return fail(folder.error());
    remove_quietly(*folder / CACHE_PART_FILE);
    // Unlike the part file's removal, a failure here is reported, since the copy would still be
    // there. A file already gone counts as cleared, so clearing twice succeeds.
    if (::unlink((*folder / CACHE_FILE).c_str()) != 0 && errno != ENOENT)
        return fail(std::generic_category().message(errno));
    return Value(nullptr);
}

} // namespace elvo::host
