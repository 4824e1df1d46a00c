#include "app/runtime.hpp"

#include <algorithm>
#include <exception>

#include "app/log.hpp"

namespace app {

ThreadPool::ThreadPool(std::string name, std::size_t threads) : name_(std::move(name)) {
    threads = std::max<std::size_t>(threads, 1);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ThreadPool::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void ThreadPool::run() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            log::error("wortfang", "[RUNTIME] Aufgabe in " + name_ + " fehlgeschlagen: " + e.what());
        } catch (...) {
            log::error("wortfang", "[RUNTIME] Aufgabe in " + name_ + " fehlgeschlagen");
        }
    }
}

namespace {
std::size_t worker_count() {
    // Commands may wait on network or disk, so keep a few threads even on small machines.
    return std::max<unsigned>(4, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime(MainThread& main_thread)
    : main(main_thread), workers("workers", worker_count()), blocking("blocking", 4) {}

}  // namespace app
