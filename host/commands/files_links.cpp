/*
 * Saves page text where the person chooses, and passes permitted addresses to the desktop.
 * save_text_file limits the size, cleans the suggested name, waits for the dialog and then writes.
 * The two open commands differ in the rule that judges the address and in the refusal text; both
 * end in open_allowed. spawn_url_handler starts xdg-open and shares a HandlerExit with a detached
 * thread, which lets it report an early failure without waiting for a long-running browser.
 */
#include "files_links.hpp"

#include "elvo/unique_fd.hpp"
#include "elvo/web_address.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace elvo::host {

std::string clean_file_name(std::string_view suggested) {
    // Both separators count, so "a/b\c.csv" becomes "c.csv". A name that ends in a separator
    // leaves nothing and gets the default below.
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

    // Code point by code point; the argument came from JSON, so it is valid UTF-8.
    static constexpr std::u32string_view RESERVED = U"<>:\"|?*";
    std::string kept;
    std::string_view rest = suggested;
    while (!rest.empty()) {
        char32_t c = 0;
        // At least one byte is consumed each round, so the loop ends even if no sequence is
        // recognised.
        const std::size_t n = std::max<std::size_t>(elvo::text::utf8_sequence(rest, c), 1);
        if (!elvo::text::is_control(c) && RESERVED.find(c) == std::u32string_view::npos)
            kept.append(rest.substr(0, n));
        rest.remove_prefix(n);
    }

    // Trimming follows the filtering because a removed character can expose a space or dot. The
    // second trim takes spaces that stood behind dots: ". a" becomes " a" and then "a".
    std::string_view name = trim_space(kept);
    while (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    name = trim_space(name);
    if (name.empty()) return std::string(DEFAULT_SAVE_NAME);

    std::size_t end = 0;
    // Counts code points while end advances in bytes, so the cut does not split a character: 100
    // two-byte letters keep 200 bytes.
    for (std::size_t chars = 0; end < name.size() && chars < MAX_SAVE_NAME_CHARS; ++chars) {
        char32_t c = 0;
        end += std::max<std::size_t>(elvo::text::utf8_sequence(name.substr(end), c), 1);
    }
    return std::string(name.substr(0, end));
}

std::optional<std::string> openable_address(std::string_view url) {
    const std::string_view trimmed = trim_space(url);
    const bool https = trimmed.size() >= 8 && trimmed.starts_with("https://");
    const auto parsed = web::parse_address(trimmed);
    const bool loopback =
        parsed && parsed->scheme == "http" && parsed->host == "127.0.0.1" && parsed->port;
    if (!https && !loopback) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> note_link_address(std::string_view url) {
    const std::string_view trimmed = trim_space(url);
    const auto scheme_is = [&](std::string_view scheme) {
        // Something must follow the scheme: "mailto:" alone is refused, while "MAILTO:a" passes
        // because case is ignored.
        return trimmed.size() > scheme.size() && starts_with_nocase(trimmed, scheme);
    };
    if (!scheme_is("http://") && !scheme_is("https://") && !scheme_is("mailto:"))
        return std::nullopt;
    // Checked before the walk below, which therefore covers at most 4096 bytes.
    if (trimmed.size() > MAX_NOTE_LINK_BYTES) return std::nullopt;
    bool plain = true;
    // The flag can only go from true to false, so one bad character anywhere decides the result.
    // The ends are already trimmed, so a space found here is an inner one.
    elvo::text::for_each_code_point(
        trimmed, [&](char32_t c) { plain = plain && c != U' ' && !elvo::text::is_control(c); });
    if (!plain) return std::nullopt;
    return std::string(trimmed);
}

namespace {

// The handler's exit, seen by its reaper and waited for a moment by the caller.
struct HandlerExit {
    // Guards status, which stays empty until the child has been reaped.
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<int> status;
};

// xdg-open's status 3 means no program for the address was found.
std::string handler_failure(int status) {
    // A handler killed by a signal has no exit code and gets the general text.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::string(NO_BROWSER_FOUND);
    return std::string(HANDLER_FAILED);
}

} // namespace

// A handler still running after settle counts as started. With the default 5000 ms, exit status 3
// after 200 ms is reported as a failure, but the same status after 6 seconds comes too late to
// change the answer.
Status spawn_url_handler(const std::string& url, std::chrono::milliseconds settle) {
    std::string program = "xdg-open";
    std::string address = url;
    // The argument array needs writable strings, hence the two local copies.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0)
        return fail(std::string(COULD_NOT_OPEN_BROWSER) + std::generic_category().message(err));
    // The handler is reaped in the background so it leaves no zombie behind; a browser it runs
    // in the foreground may keep it for as long as the browser is open.
    auto exit = std::make_shared<HandlerExit>();
    // The thread holds its own share of exit because it may outlive this call.
    std::thread([pid, exit] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::lock_guard lock(exit->mutex);
        exit->status = status;
        exit->ended.notify_all();
    }).detach();
    std::unique_lock lock(exit->mutex);
    // The predicate covers a child that ended before the wait began, as well as spurious wake-ups.
    exit->ended.wait_for(lock, settle, [&] { return exit->status.has_value(); });
    if (!exit->status || (WIFEXITED(*exit->status) && WEXITSTATUS(*exit->status) == 0)) return {};
    return fail(std::string(COULD_NOT_OPEN_BROWSER) + handler_failure(*exit->status));
}

namespace {

Status write_text(const std::string& path, const std::string& contents) {
    const auto failed = [&](int err) {
        return fail("could not write " + path + ": " + std::generic_category().message(err));
    };
    // An existing file is emptied here, before the first byte is written.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return failed(errno);
    std::string_view rest = contents;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        // A write may take only part of the data; the loop continues with what is left.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a write error only at close, so the result counts. release keeps
    // UniqueFd from closing the descriptor a second time.
    if (::close(fd.release()) != 0) return failed(errno);
    return {};
}

} // namespace

Answer save_text_file(const Value& args, Context& ctx) {
    const auto& contents = args.at("contents").get_ref<const std::string&>();
    // Tested before the dialog, so nobody picks a place for text that will be refused. Exactly 32
    // MiB still passes.
    if (contents.size() > MAX_SAVE_BYTES) return fail(std::string(SAVE_TOO_LARGE));
    const std::string name =
        clean_file_name(args.at("suggestedName").get_ref<const std::string&>());
    const SaveChoice choice = ctx.desktop.choose_save_path(name);
    if (!choice) return fail(choice.error());
    // Cancelling is not a failure: the page gets null instead of the path.
    if (!*choice) return Value(nullptr);
    const std::string& path = **choice;
    if (const Status written = write_text(path, contents); !written) return fail(written.error());
    return Value(path);
}

namespace {

// Hands the address a rule allowed to the system's handler; `refusal` when it allowed none.
Answer open_allowed(const std::optional<std::string>& address, std::string_view refusal,
                    Context& ctx) {
    // An address the rule turned down never reaches the desktop.
    if (!address) return fail(std::string(refusal));
    if (const Status started = ctx.desktop.open_url(*address); !started)
        return fail(started.error());
    return Value(nullptr);
}

} // namespace

Answer open_in_browser(const Value& args, Context& ctx) {
    return open_allowed(openable_address(args.at("url").get_ref<const std::string&>()),
                        ONLY_SECURE_ADDRESS, ctx);
}

Answer open_note_link(const Value& args, Context& ctx) {
    return open_allowed(note_link_address(args.at("url").get_ref<const std::string&>()),
                        ONLY_NOTE_LINK, ctx);
}

} // namespace elvo::host
