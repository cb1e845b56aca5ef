#pragma once
// Replacing a file so that a reader, a crash or a power loss sees the old content or the new one,
// never a part.

#include "elvo/result.hpp"

#include <filesystem>
#include <string_view>

namespace elvo {

// Writes `bytes` to `temporary` (created with mode 0600, or emptied when it exists; it must lie in
// the same folder as `target`), flushes it to the disk, closes it, renames it over `target` and
// flushes the folder. On any failure the temporary file is deleted, `target` is untouched and the
// answer is the system's error text.
Status replace_file_atomically(const std::filesystem::path& target,
                               const std::filesystem::path& temporary, std::string_view bytes);

} // namespace elvo
