// The settings file's reader and writer. Reading any bytes gives an object; what is written reads
// back unchanged, keys sorted, and a write the window may not make changes nothing.
// Input: a key, a line feed, then the file's bytes (also tried as the JSON value to store).

#include "elvo/settings.hpp"
#include "scratch_home.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace settings = elvo::settings;
using nlohmann::json;

namespace {
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static elvo::fuzzing::ScratchHome home;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    const std::string key(split == input.npos ? std::string_view("ui.theme")
                                              : input.substr(0, split));
    const std::string_view bytes = split == input.npos ? input : input.substr(split + 1);

    // The reader: any bytes read as an object, and its text reads back as the same object.
    const json object = settings::parse(bytes);
    if (!object.is_object()) std::abort();
    const std::string text = settings::serialise(object);
    if (settings::parse(text) != object || settings::serialise(settings::parse(text)) != text)
        std::abort();

    // The writer, over a file holding the fuzzed bytes.
    const auto file = home.folder() / std::string(settings::kFileName);
    write_file(file, bytes);
    const json value = json::parse(bytes, nullptr, false);
    const json stored = value.is_discarded() ? json(nullptr) : value;
    const auto written = settings::set_setting(key, stored);
    if (!settings::window_may_write(key)) {
        if (written.ok() || written.error() != settings::kNotAvailable) std::abort();
        if (read_file(file) != bytes) std::abort(); // a refused write leaves the file as it was
        return 0;
    }
    if (!written.ok()) std::abort();
    json expected = object;
    if (stored.is_null())
        expected.erase(key);
    else
        expected[key] = stored;
    const std::string after = read_file(file);
    if (after != settings::serialise(expected) || settings::parse(after) != expected) std::abort();
    const auto got = settings::get_setting(key);
    if (!got.ok() || *got != stored) std::abort();
    return 0;
}
