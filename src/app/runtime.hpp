#pragma once

// Where work runs: the main thread (windows), a worker pool for commands, a blocking pool for
// model loading, recognition and the benchmark.
//
// A worker command's way through it:
//   dispatcher.invoke("text_einfuegen", …) -> workers.post(run, abandon)
//     worker thread: handler -> wait_on_main(read clipboard) -> reply
//   on quit: shutdown() refuses new work, abandons what is queued (the callers are told),
//   fails pending main-thread waits, then joins the workers before the blocking pool.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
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

// What waiting work learns when the program ends before it could run.
class ShuttingDown : public std::runtime_error {
public:
    ShuttingDown() : std::runtime_error("Programm wird beendet") {}
};

// Threads working off one queue. Starts with `min_threads` and adds a thread whenever work
// arrives while every thread is busy, up to `max_threads`, so work that waits (on the network,
// the main thread, a model) does not hold up the rest; threads above the minimum leave after
// `idle` without work.
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t min_threads, std::size_t max_threads,
               std::chrono::milliseconds idle = std::chrono::seconds(30));
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // `abandon` runs instead of `task` when the pool closes before the task started
    // (on the closing thread, or at once on the posting thread once closed).
    void post(Task task, Task abandon = {});

    // Refuses new work and abandons what is queued; running work goes on. Any thread.
    void close();
    // close(), then waits for the running work to end. Not from one of the pool's threads.
    void join();

    std::size_t threads() const;
    std::size_t busy() const;

private:
    struct Job {
        Task run;
        Task abandon;
    };
    void run();
    void reap_locked(std::vector<std::thread>& finished);

    std::string name_;
    std::size_t min_threads_;
    std::size_t max_threads_;
    std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool closed_ = false;
    std::size_t waiting_ = 0;  // threads without work
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> finished_;  // left after idling; joined on the next post
};

class Runtime {
public:
    explicit Runtime(MainThread& main_thread);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    MainThread& main;
    // Declared before the workers so it is destroyed after them: workers post to it.
    ThreadPool blocking;  // long work: model loading, recognition, benchmark
    ThreadPool workers;   // commands that run off the main thread

    void on_main(Task task) {
        if (main.is_current())
            task();
        else
            main.post(std::move(task));
    }

    // Runs the work on the main thread and waits for its result (for worker threads that need
    // windows or the clipboard). The main thread must not be waiting for the caller. Throws
    // ShuttingDown when the program ends before the main thread got to it.
    template <class F>
    auto wait_on_main(F work) -> decltype(work()) {
        using R = decltype(work());
        if (main.is_current()) return work();
        auto wait = std::make_shared<MainWait<R>>();
        auto future = wait->result.get_future();
        // The posted task holds no pointer to the runtime: a loop turning after it is gone may still run it.
        const WaitTicket ticket(*this, [wait] { wait->abandon(); });
        main.post([wait, work = std::move(work)]() mutable { wait->run(work); });
        return future.get();
    }

    // Runs the work on the blocking pool and waits for its result; exceptions come back to the
    // caller. Throws ShuttingDown when the pool closed before the work started.
    template <class F>
    auto wait_on_blocking(F work) -> decltype(work()) {
        using R = decltype(work());
        auto result = std::make_shared<std::promise<R>>();
        auto future = result->get_future();
        blocking.post(
            [result, &work] {
                try {
                    if constexpr (std::is_void_v<R>) {
                        work();
                        result->set_value();
                    } else {
                        result->set_value(work());
                    }
                } catch (...) {
                    result->set_exception(std::current_exception());
                }
            },
            [result] { result->set_exception(std::make_exception_ptr(ShuttingDown())); });
        return future.get();
    }

    // True until shutdown() began; commands arriving later are refused.
    bool accepting() const { return accepting_.load(); }

    // The end of the program, on the main thread after its loop stopped: refuses new commands,
    // abandons queued work, fails main-thread waits, then waits for the running work (workers
    // first, as they may be waiting for the blocking pool). Runs once; later calls do nothing.
    void begin_shutdown();
    void finish_shutdown();

private:
    template <class R>
    struct MainWait {
        std::mutex mutex;
        bool settled = false;
        std::promise<R> result;

        bool claim() {
            std::lock_guard lock(mutex);
            if (settled) return false;
            settled = true;
            return true;
        }
        template <class F>
        void run(F& work) {
            if (!claim()) return;
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                    result.set_value();
                } else {
                    result.set_value(work());
                }
            } catch (...) {
                result.set_exception(std::current_exception());
            }
        }
        void abandon() {
            if (claim()) result.set_exception(std::make_exception_ptr(ShuttingDown()));
        }
    };

    // A pending main-thread wait, known to shutdown while the caller waits. Throws
    // ShuttingDown when the waits were failed already.
    class WaitTicket {
    public:
        WaitTicket(Runtime& runtime, Task abandon);
        ~WaitTicket();
        WaitTicket(const WaitTicket&) = delete;
        WaitTicket& operator=(const WaitTicket&) = delete;

    private:
        Runtime& runtime_;
        std::uint64_t id_;
    };

    std::atomic<bool> accepting_{true};
    std::mutex waits_mutex_;
    bool waits_closed_ = false;
    std::uint64_t next_wait_ = 0;
    std::map<std::uint64_t, Task> waits_;
    bool finished_ = false;
};

}  // namespace app
