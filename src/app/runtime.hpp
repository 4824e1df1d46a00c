#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

using Task = std::function<void()>;

// The thread that owns every window. Anything touching a window is posted here.
class MainThread {
public:
    virtual ~MainThread() = default;
    virtual void post(Task task) = 0;
    // Runs the task on the main thread once the delay has passed, without blocking it meanwhile.
    virtual void post_after(std::chrono::milliseconds delay, Task task) = 0;
    virtual bool is_current() const = 0;
};

// Fixed set of threads working off one queue. Destruction finishes queued work first.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(Task task);
    std::size_t size() const { return threads_.size(); }

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

struct Runtime {
    explicit Runtime(MainThread& main_thread);

    MainThread& main;
    ThreadPool workers;   // commands that run off the main thread
    ThreadPool blocking;  // long work: model loading, recognition, benchmark

    void on_main(Task task) {
        if (main.is_current())
            task();
        else
            main.post(std::move(task));
    }

    // Runs the work on the main thread and waits for its result (for worker threads that need
    // windows or the clipboard). The main thread must not be waiting for the caller.
    template <class F>
    auto wait_on_main(F work) -> decltype(work()) {
        if (main.is_current()) return work();
        std::promise<decltype(work())> result;
        auto done = result.get_future();
        main.post([&] { result.set_value(work()); });
        return done.get();
    }
};

}  // namespace app
