#include "elvo/atomic_file.hpp"

#include "elvo/unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace elvo {
namespace {

namespace fs = std::filesystem;

Failure system_failure(int error) {
    return fail(std::strerror(error));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Status write_and_sync(const fs::path& temporary, std::string_view bytes) {
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return system_failure(errno);
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    if (::fsync(fd.get()) != 0) return system_failure(errno);
    // close can report a delayed write error, so it is checked rather than left to the owner.
    if (::close(fd.release()) != 0) return system_failure(errno);
    return {};
}

} // namespace

Status replace_file_atomically(const fs::path& target, const fs::path& temporary,
                               std::string_view bytes) {
    Status outcome = write_and_sync(temporary, bytes);
    if (outcome && ::rename(temporary.c_str(), target.c_str()) != 0)
        outcome = system_failure(errno);
    if (!outcome) {
        ::unlink(temporary.c_str());
        return outcome;
    }
    // The rename is done and the content is on disk; flushing the folder makes the new name
    // durable. Its failure cannot undo the replacement, so it is not reported as one.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

} // namespace elvo
