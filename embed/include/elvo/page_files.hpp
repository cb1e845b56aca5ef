#pragma once
// The page's files, compressed into the executable at build time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elvo {

struct PageFile {
    std::string path;  // relative to the page folder, e.g. "views/app.js"
    std::string mime;  // exact content type, with charset for text
    std::string etag;  // strong entity tag of the content, quoted
    std::string bytes; // decompressed content
};

// The file at `path` (no leading slash), or nothing when the page has no such file.
std::optional<PageFile> find_page_file(std::string_view path);

// Every embedded path, sorted.
std::vector<std::string> page_file_paths();

} // namespace elvo
