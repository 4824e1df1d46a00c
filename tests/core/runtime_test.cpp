// The runtime under load and at the end of the program: pools that do not starve, and a
// shutdown that refuses late work and leaves nobody waiting.
#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "platform/linux/glib_main_thread.hpp"

namespace core_test {
namespace {

using app::json;
using namespace std::chrono_literals;

// Generous: only a starved or hung runtime takes this long.
constexpr auto kLimit = 30s;

// A gate the test opens; handlers wait behind it.
struct Gate {
    // Declared before the future because members are initialised in this order and the future is
    // taken from the promise. The future is shared so that several handlers can wait on one gate.
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    // Once per gate: a promise throws when its value is set a second time.
    void release() { opened.set_value(); }
};

// Each test gets a core of its own. The GLib loop is created but not run, so work meant for the
// main thread stays undone unless a test turns the default context itself.
class RuntimeTest : public testing::Test {
protected:
    ~RuntimeTest() override { g_main_loop_unref(loop); }

    // Invokes a command; the answer arrives on whichever thread gives it.
    std::shared_future<app::CommandResult> send(std::string_view name) {
        // Shared with the callback, which can outlive this call; a promise itself cannot be
        // copied.
        auto answer = std::make_shared<std::promise<app::CommandResult>>();
        // A shared future allows get() more than once, which the tests use to look at both the
        // flag and the error text.
        auto future = answer->get_future().share();
        core.dispatcher().invoke(name, json::object(), "main",
                                 [answer](app::CommandResult result) { answer->set_value(std::move(result)); });
        return future;
    }

    // core is declared last and so destroyed first, while the main_thread it was given still
    // exists.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    platform::gtk::GlibMainThread main_thread;
    app::App core{main_thread};
};

TEST_F(RuntimeTest, AShortWorkerCommandAnswersWhileEveryWorkerWaits) {
    // Stand-ins for transcriptions or remote requests: each holds its worker until the gate opens.
    Gate gate;
    // Counts the long handlers that have really started, not just those that were sent.
    std::atomic<int> waiting{0};
    core.dispatcher().set_handler("stt_benchmark", [&](app::CommandContext&, const json&) {
        ++waiting;
        gate.open.wait();
        return app::CommandResult::success("lang");
    });
    core.dispatcher().set_handler("ensure_focus", [](app::CommandContext&, const json&) {
        return app::CommandResult::success("kurz");
    });
    // At least as many long commands as the pool reports threads, and no fewer than four: 2
    // threads give 4, 8 threads give 8. With a fixed number of threads none would be left for the
    // short command.
    const int long_ones = static_cast<int>(std::max<std::size_t>(4, core.runtime().workers.threads()));
    std::vector<std::shared_future<app::CommandResult>> long_answers;
    for (int i = 0; i < long_ones; ++i) long_answers.push_back(send("stt_benchmark"));

    auto short_answer = send("ensure_focus");
    ASSERT_EQ(short_answer.wait_for(kLimit), std::future_status::ready) << "starved behind the waiting commands";
    EXPECT_EQ(short_answer.get().value, "kurz");
    // The short one may answer before the last long one got its thread on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (waiting.load() < long_ones && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(waiting.load(), long_ones) << "the long ones all run at once";
    // A wait of zero only asks for the state. Still no answer here proves that the short command
    // overtook the long ones.
    for (auto& answer : long_answers) EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

    gate.release();
    for (auto& answer : long_answers) {
        ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready);
        EXPECT_EQ(answer.get().value, "lang");
    }
}

TEST_F(RuntimeTest, QueuedWorkIsAbandonedAtCloseAndLateWorkRightAway) {
    app::ThreadPool pool("test", 1, 1);
    Gate gate;
    std::promise<void> started;
    pool.post([&] {
        started.set_value();
        gate.open.wait();
    });
    // Makes sure the only worker has taken the first task and is stuck in it. Otherwise the next
    // task might not be waiting in the queue when the pool closes.
    started.get_future().wait();

    std::atomic<bool> queued_ran{false}, queued_abandoned{false};
    // The second function is called in place of the first when the work is given up, so whoever
    // waits for it can be told.
    pool.post([&] { queued_ran = true; }, [&] { queued_abandoned = true; });
    pool.close();
    // The gate is still shut, so close() has to abandon the queue itself without waiting for the
    // running task.
    EXPECT_TRUE(queued_abandoned.load());

    std::atomic<bool> late_ran{false}, late_abandoned{false};
    pool.post([&] { late_ran = true; }, [&] { late_abandoned = true; });
    // After close() the refusal happens inside post(), before it returns.
    EXPECT_TRUE(late_abandoned.load());

    gate.release();
    // The gate must be open by now, as join() waits for the running task. Only after it are the
    // two "ran" flags final.
    pool.join();
    EXPECT_FALSE(queued_ran.load());
    EXPECT_FALSE(late_ran.load());
}

TEST_F(RuntimeTest, CommandsArrivingAfterShutdownBeganAreRefusedWithoutRunning) {
    std::atomic<int> runs{0};
    for (auto name : {"ensure_focus", "set_tray_icon"}) {
        core.dispatcher().set_handler(name, [&](app::CommandContext&, const json&) {
            ++runs;
            return app::CommandResult::success();
        });
    }
    core.runtime().begin_shutdown();
    for (auto name : {"ensure_focus", "set_tray_icon"}) {
        SCOPED_TRACE(name);
        // Needs no lock as long as the callback runs on this thread before invoke() returns, and
        // the assertion below insists on that.
        std::optional<app::CommandResult> answer;
        core.dispatcher().invoke(name, json{{"recording", true}}, "main",
                                 [&](app::CommandResult result) { answer = std::move(result); });
        ASSERT_TRUE(answer) << "refused on the spot";
        EXPECT_FALSE(answer->ok);
        EXPECT_NE(answer->error.find("Programm wird beendet"), std::string::npos) << answer->error;
        EXPECT_NE(answer->error.find(name), std::string::npos) << answer->error;
    }
    core.runtime().finish_shutdown();
    // Read after the shutdown is finished, so a handler that was merely started late would be
    // counted too.
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(RuntimeTest, AWorkerWaitingOnTheStoppedMainLoopIsReleasedAtShutdown) {
    // The main loop does not turn here, as after the program's loop ended.
    std::promise<void> asked;
    std::atomic<bool> main_work_ran{false};
    core.dispatcher().set_handler("ensure_focus", [&](app::CommandContext& context, const json&) {
        // Signals just before the wait begins, so the shutdown may start shortly before or during
        // wait_on_main. The command has to fail either way.
        asked.set_value();
        // Returning normally from here would answer with success, which the test rules out.
        context.app.runtime().wait_on_main([&] { main_work_ran = true; });
        return app::CommandResult::success("Fenster geholt");
    });
    auto answer = send("ensure_focus");
    asked.get_future().wait();
    core.runtime().begin_shutdown();
    ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready) << "still waiting for the main thread";
    EXPECT_FALSE(answer.get().ok);
    EXPECT_NE(answer.get().error.find("Programm wird beendet"), std::string::npos) << answer.get().error;
    core.runtime().finish_shutdown();

    // Should the loop turn once more after all, the abandoned work stays undone.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The loop above turned the context without blocking until nothing was pending, so work left
    // in the queue would have run by now.
    EXPECT_FALSE(main_work_ran.load());
}

TEST_F(RuntimeTest, AWorkerTurningToTheBlockingPoolDuringShutdownIsNotLeftWaiting) {
    Gate shutdown_began;
    core.dispatcher().set_handler("stt_preload", [&](app::CommandContext& context, const json&) {
        // Holds the handler back until the shutdown has begun, so its call to the blocking pool
        // surely comes too late.
        shutdown_began.open.wait();
        return app::CommandResult::success(context.app.runtime().wait_on_blocking([] { return 1; }));
    });
    auto answer = send("stt_preload");
    core.runtime().begin_shutdown();
    // Has to come between the two shutdown steps: earlier, the handler could still get its work
    // done; later, finish_shutdown would wait for a handler stuck at the gate.
    shutdown_began.release();
    core.runtime().finish_shutdown();  // would hang if the blocking pool were gone first and kept the task
    // No waiting time is needed, because the answer must be there once finish_shutdown has
    // returned.
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_FALSE(answer.get().ok);
    EXPECT_NE(answer.get().error.find("Programm wird beendet"), std::string::npos) << answer.get().error;
}

TEST_F(RuntimeTest, MainThreadWaitsCarryResultsAndExceptionsBack) {
    // The waits need threads of their own: wait_on_main blocks its caller, and this thread has to
    // stay free to turn the loop.
    std::future<int> value = std::async(std::launch::async, [&] { return core.runtime().wait_on_main([] { return 42; }); });
    std::future<void> thrown = std::async(std::launch::async, [&] {
        // The return type is spelled out because a body that only throws would otherwise count as
        // returning void.
        core.runtime().wait_on_main([]() -> int { throw std::runtime_error("kein Fenster"); });
    });
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while ((value.wait_for(0s) != std::future_status::ready || thrown.wait_for(0s) != std::future_status::ready) &&
           std::chrono::steady_clock::now() < deadline) {
        // This thread plays the main loop: each turn runs what is pending and returns at once if
        // there is nothing.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(value.get(), 42);
    // The exception is thrown on this thread, carried to the waiting one and from there into the
    // future, and must keep its type on the way.
    EXPECT_THROW(thrown.get(), std::runtime_error);
}

}  // namespace
}  // namespace core_test
