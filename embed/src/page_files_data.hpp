#pragma once
// Layout of the generated table; shared by the generator's output and the reader.

#include <cstddef>

namespace elvo::detail {

struct EmbeddedFile {
    const char* path;
    const char* mime;
    const char* etag;
    const unsigned char* data; // zstd frame
    std::size_t size;          // compressed size
    std::size_t raw_size;      // decompressed size
};

extern const EmbeddedFile embedded_files[]; // sorted by path
extern const std::size_t embedded_file_count;

} // namespace elvo::detail
