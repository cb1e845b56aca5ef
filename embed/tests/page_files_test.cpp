/*
 * Checks the embedded files against the page folder on disk, then their content types, refused
 * paths and order. The comparison runs from disk to table, and a final count covers the other
 * direction.
 */
#include "elvo/page_files.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read_disk(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A dot file or folder counts at any depth, as in "views/.cache/a.js", and "testing/" matches
// anywhere in the path.
bool is_test_only(const std::string& rel) {
    return rel.ends_with(".test.js") || rel.ends_with(".md") ||
           rel.find("testing/") != std::string::npos || rel.starts_with(".") ||
           rel.find("/.") != std::string::npos;
}

} // namespace

TEST(PageFiles, EveryServedFileRoundTripsByteForByte) {
    const fs::path root = ELVO_PAGE_DIR;
    std::size_t served = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        const auto file = elvo::find_page_file(rel);
        if (is_test_only(rel)) {
            EXPECT_FALSE(file.has_value()) << rel << " must not be embedded";
            continue;
        }
        ++served;
        ASSERT_TRUE(file.has_value()) << rel;
        EXPECT_EQ(file->bytes, read_disk(entry.path())) << rel;
        EXPECT_EQ(file->path, rel);
        EXPECT_EQ(file->etag.front(), '"');
    }
    // Every counted file was found under its own path, so with unique paths equal counts leave no
    // embedded file without one on disk.
    EXPECT_EQ(served, elvo::page_file_paths().size());
    // An empty folder and an empty table would otherwise pass as 0 == 0.
    EXPECT_GT(served, 0u);
}

TEST(PageFiles, MimeTypesAreExact) {
    const auto index = elvo::find_page_file("index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->mime, "text/html; charset=utf-8");
    for (const auto& path : elvo::page_file_paths()) {
        const std::string mime = elvo::find_page_file(path)->mime;
        if (path.ends_with(".js")) {
            EXPECT_EQ(mime, "text/javascript; charset=utf-8") << path;
        } else if (path.ends_with(".css")) {
            EXPECT_EQ(mime, "text/css; charset=utf-8") << path;
        }
    }
}

TEST(PageFiles, UnknownPathsReportAbsence) {
    // Lookup is exact: no slash is stripped, no ".." resolved and no case folded.
    for (const char* path :
         {"", "nope.js", "/index.html", "../index.html", "index.html/", "INDEX.HTML"})
        EXPECT_FALSE(elvo::find_page_file(path).has_value()) << path;
}

TEST(PageFiles, PathsAreSortedAndUnique) {
    const auto paths = elvo::page_file_paths();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    // Sorting puts duplicates side by side, and is_sorted accepts equal neighbours.
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
}
