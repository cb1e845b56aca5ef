// The kept-copy file: whatever lies in "track-cache.json", a read answers null or the entry written
// under the current sign-in, and anything it refuses is deleted. A text written with the right tag
// reads back unchanged. Input: the file's bytes.

#include "elvo/settings.hpp"
#include "kept_copy.hpp"
#include "scratch_home.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

using namespace elvo::host;
using nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static elvo::fuzzing::ScratchHome home;
    static const bool signed_in = elvo::settings::write_key("accountToken", "fuzz-token").ok();
    if (!signed_in) std::abort();
    static const std::string tag = sign_in_tag("fuzz-token");

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto file = home.folder() / std::string(CACHE_FILE);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const auto read = track_cache_read(Value::object());
    if (!read.ok()) std::abort();
    const json stored = json::parse(bytes, nullptr, false);
    const bool ours = stored.is_object() && stored.contains("tokenTag") &&
                      stored["tokenTag"] == tag && stored.contains("entry") &&
                      stored["entry"].is_string();
    if (ours) {
        if (!read->is_string() || read->get<std::string>() != stored["entry"].get<std::string>() ||
            !std::filesystem::exists(file))
            std::abort();
    } else if (!read->is_null() || std::filesystem::exists(file)) {
        std::abort();
    }

    // The page's texts arrive as JSON, so they are valid UTF-8: write those back and forth.
    const std::string& candidate = bytes;
    try {
        (void)json(candidate).dump();
    } catch (const json::exception&) {
        return 0;
    }
    const auto written = track_cache_write(Value{{"text", candidate}, {"tag", tag}});
    if (!written.ok()) std::abort();
    const auto back = track_cache_read(Value::object());
    if (!back.ok() || !back->is_string() || back->get<std::string>() != candidate) std::abort();
    return 0;
}
