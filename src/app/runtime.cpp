/*
 * Runs queued tasks on two thread pools that grow under load, and ends them in a fixed order.
 * post() queues a job under the pool's mutex; run() takes it out under the same mutex but executes
 * it unlocked. Idle threads above the minimum leave their id behind for a later post() to join.
 * Shutdown first closes both pools and fails pending main-thread waits, then joins: a worker still
 * waiting for the main thread would otherwise block that join forever.
 */
#include "app/runtime.hpp"

#include <algorithm>
#include <exception>

#include "app/log.hpp"

namespace app {

namespace {

// An exception leaving a thread's function would end the whole program, so it is logged here and
// the thread goes on. An empty task, such as the default `abandon`, is skipped.
void run_guarded(const std::string& pool, const Task& task, const char* what) {
    if (!task) return;
    try {
        task();
    } catch (const std::exception& e) {
        log::error("wortfang", "[RUNTIME] " + std::string(what) + " in " + pool + " fehlgeschlagen: " + e.what());
    } catch (...) {
        log::error("wortfang", "[RUNTIME] " + std::string(what) + " in " + pool + " fehlgeschlagen");
    }
}

}  // namespace

ThreadPool::ThreadPool(std::string name, std::size_t min_threads, std::size_t max_threads,
                       std::chrono::milliseconds idle)
    : name_(std::move(name)),
      min_threads_(std::max<std::size_t>(min_threads, 1)),
      max_threads_(std::max(max_threads, std::max<std::size_t>(min_threads, 1))),
      idle_timeout_(idle) {
    // A new thread's run() needs this mutex first, so it cannot look at the pool before its entry
    // is in threads_.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < min_threads_; ++i) {
        std::thread thread([this] { run(); });
        threads_.emplace(thread.get_id(), std::move(thread));
    }
}

ThreadPool::~ThreadPool() { join(); }

void ThreadPool::reap_locked(std::vector<std::thread>& finished) {
    for (auto id : finished_) {
        auto it = threads_.find(id);
        if (it == threads_.end()) continue;
        finished.push_back(std::move(it->second));
        threads_.erase(it);
    }
    finished_.clear();
}

void ThreadPool::post(Task task, Task abandon) {
    std::vector<std::thread> finished;
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            queued = true;
            reap_locked(finished);
            queue_.push_back({std::move(task), std::move(abandon)});
            // A notified thread counts as waiting until it gets the lock, so waiters are compared
            // with the whole queue: with 2 waiting, a third job posted quickly gives 2 < 3 and
            // adds a thread.
            if (waiting_ < queue_.size() && threads_.size() < max_threads_) {
                std::thread thread([this] { run(); });
                threads_.emplace(thread.get_id(), std::move(thread));
            }
            wake_.notify_one();
        }
    }
    // Threads that left after idling have returned from run() already; joining them is short.
    for (auto& thread : finished) thread.join();
    if (!queued) run_guarded(name_, abandon, "Abbruch");
}

void ThreadPool::close() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Run without the lock, so a callback that uses this pool does not block on mutex_.
    for (auto& job : dropped) run_guarded(name_, job.abandon, "Abbruch");
}

void ThreadPool::join() {
    close();
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
        finished_.clear();
    }
    for (auto& [id, thread] : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // a task ending the program from inside the pool; it leaves on its own
            continue;
        }
        thread.join();
    }
}

std::size_t ThreadPool::threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
}

std::size_t ThreadPool::busy() const {
    std::lock_guard lock(mutex_);
    // Finished threads have already left waiting_, so nothing is subtracted twice: 5 in the map, 1
    // finished and 2 waiting leave 2 busy.
    return threads_.size() - finished_.size() - waiting_;
}

void ThreadPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            bool work = wake_.wait_for(lock, idle_timeout_, [this] { return closed_ || !queue_.empty(); });
            // Rechecked under the lock: with a minimum of 2 and 3 live threads, the first to time
            // out leaves, the second sees 3 - 1 = 2 and waits on.
            while (!work && threads_.size() - finished_.size() <= min_threads_)
                work = wake_.wait_for(lock, idle_timeout_, [this] { return closed_ || !queue_.empty(); });
            --waiting_;
            if (queue_.empty()) {
                // Closed, or idle above the minimum: this thread leaves.
                if (!closed_) finished_.push_back(std::this_thread::get_id());
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        run_guarded(name_, job.run, "Aufgabe");
    }
}

namespace {

// An unknown core count is reported as 0 and also gives 4; above 64 cores the pool raises its
// maximum to this minimum.
std::size_t worker_minimum() {
    // Commands may wait on network or disk, so keep a few threads even on small machines.
    return std::max<unsigned>(4, std::thread::hardware_concurrency());
}

// Enough for every command a user can have waiting at once; beyond it work queues.
constexpr std::size_t kWorkerMaximum = 64;
constexpr std::size_t kBlockingMaximum = 16;

}  // namespace

Runtime::Runtime(MainThread& main_thread)
    : main(main_thread), blocking("blocking", 2, kBlockingMaximum), workers("workers", worker_minimum(), kWorkerMaximum) {}

Runtime::~Runtime() {
    begin_shutdown();
    finish_shutdown();
}

Runtime::WaitTicket::WaitTicket(Runtime& runtime, Task abandon) : runtime_(runtime) {
    std::lock_guard lock(runtime_.waits_mutex_);
    // Checked under the same lock as the insertion, so a wait is either registered in time for
    // begin_shutdown() to fail it or refused here.
    if (runtime_.waits_closed_) throw ShuttingDown();
    id_ = runtime_.next_wait_++;
    runtime_.waits_.emplace(id_, std::move(abandon));
}

Runtime::WaitTicket::~WaitTicket() {
    std::lock_guard lock(runtime_.waits_mutex_);
    runtime_.waits_.erase(id_);
}

void Runtime::begin_shutdown() {
    if (!accepting_.exchange(false)) return;
    workers.close();
    blocking.close();
    std::map<std::uint64_t, Task> waits;
    {
        std::lock_guard lock(waits_mutex_);
        waits_closed_ = true;
        // Swapped out so that the tickets of woken callers, which erase their id from waits_, do
        // not disturb the loop below.
        waits.swap(waits_);
    }
    for (auto& [id, abandon] : waits) abandon();
}

void Runtime::finish_shutdown() {
    if (finished_) return;
    finished_ = true;
    workers.join();
    blocking.join();
}

}  // namespace app
