/*
 * Finds a path by binary search in the generated table and decompresses the match into a new
 * string on each call, so the caller owns its copy and nothing is cached.
 */
#include "elvo/page_files.hpp"

#include "page_files_data.hpp"

#include <algorithm>
#include <zstd.h>

namespace elvo {

namespace {

const detail::EmbeddedFile* find_entry(std::string_view path) {
    const auto* begin = detail::embedded_files;
    const auto* end = begin + detail::embedded_file_count;
    const auto* it =
        std::lower_bound(begin, end, path, [](const detail::EmbeddedFile& f, std::string_view p) {
            return f.path < p;
        });
    // The search yields the first path not below the wanted one: for "app.j" that may be "app.js",
    // so equality must still be checked.
    if (it == end || std::string_view(it->path) != path) return nullptr;
    return it;
}

} // namespace

std::optional<PageFile> find_page_file(std::string_view path) {
    const auto* entry = find_entry(path);
    if (!entry) return std::nullopt;
    // zstd writes straight into this string, so it must have its full recorded size beforehand.
    PageFile file{entry->path, entry->mime, entry->etag, std::string(entry->raw_size, '\0')};
    const std::size_t got =
        ZSTD_decompress(file.bytes.data(), file.bytes.size(), entry->data, entry->size);
    // A frame that does not decompress to its recorded size is a broken build, not a missing file.
    if (ZSTD_isError(got) || got != entry->raw_size) return std::nullopt;
    return file;
}

std::vector<std::string> page_file_paths() {
    std::vector<std::string> paths;
    paths.reserve(detail::embedded_file_count);
    for (std::size_t i = 0; i < detail::embedded_file_count; ++i)
        paths.emplace_back(detail::embedded_files[i].path);
    return paths;
}

} // namespace elvo
