#pragma once
// The pool of blocking threads for the commands that wait (network, sign-in wait, save dialog).
// It grows on demand up to a bound, so a slow call never holds up the next one; jobs beyond the
// bound wait their turn in order.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace elvo::host {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads = 32);
    // Runs what was queued, then joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);

private:
    void run();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace elvo::host
