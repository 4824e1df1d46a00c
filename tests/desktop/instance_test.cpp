// The real program under a private X display: start-up, hidden main window, second start.
#include <gtest/gtest.h>
#include <grp.h>

#include "../audio/pulse_server.hpp"
#include "app/config.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;

TEST(Instance, SecondStartBringsTheHiddenMainWindowToFront) {
    Program first("first");
    std::optional<platform::ForeignWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = platform::find_window_by_title("Voice Recorder")).has_value(); }))
        << first.text();
    // Every page that logs on loading has done so: later lines would be the second copy's.
    ASSERT_TRUE(eventually([&] {
        const auto text = read_file(log_file());
        return text.find("[MAIN] Kernverbindung") != std::string::npos &&
               text.find("[KNOPF] Schwebeknopf geladen") != std::string::npos;
    })) << "the pages never reached the core\n" << first.text() << read_file(log_file());

    EXPECT_TRUE(in_order(first.text(), {"=== STARTING APP ===", "[SINGLE-INSTANCE] First instance, starting app...",
                                        "=== APP SETUP COMPLETE ==="}))
        << first.text();
    std::string log;
    ASSERT_TRUE(eventually([&] {
        log = read_file(log_file());
        return log.find("][INFO][wortfang::webview] [MAIN] Hauptansicht geladen") != std::string::npos;
    })) << log;
    EXPECT_EQ(log.find("=== STARTING APP ==="), std::string::npos) << "console lines stay off the log file";

    XProbe x;
    auto hidden = x.attributes(*window);
    EXPECT_EQ(hidden.map_state, IsUnmapped) << "the main window starts hidden";
    EXPECT_EQ(hidden.width, 620);
    EXPECT_EQ(hidden.height, 420);

    Program second("second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(in_order(second.text(),
                         {"=== STARTING APP ===", "[SINGLE-INSTANCE] App is already running!",
                          "[SINGLE-INSTANCE] Found existing window, bringing to front...",
                          "[SINGLE-INSTANCE] Window brought to front and focused successfully"}))
        << second.text();
    EXPECT_EQ(second.text().find("=== APP SETUP COMPLETE ==="), std::string::npos);
    // The first copy's later windows (the introduction on a fresh data folder) go on logging, so
    // the log only grows: a second copy would have set it aside and started its own.
    const auto nachher = read_file(log_file());
    EXPECT_TRUE(nachher.starts_with(log)) << "the second copy replaced the log:\n" << nachher;
    EXPECT_EQ(nachher.find("[BACKEND] Adresse"), nachher.rfind("[BACKEND] Adresse"))
        << "the second copy writes to the log:\n" << nachher;
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s));
    EXPECT_TRUE(eventually([&] { return x.active_window() == *window; }, 10s)) << "focused";
    std::this_thread::sleep_for(500ms);  // let both processes settle the window state
    EXPECT_FALSE(x.is_above(*window)) << "an ordinary window after the second start";

    // Minimised: a further start restores it. The introduction opens on this fresh data folder
    // whenever the panel's page gets to it; on a busy machine that can be now, and its window
    // comes up with the panel, so the panel is minimised only once it stands.
    ASSERT_TRUE(eventually([&] { return first.text().find("[EINFUEHRUNG] Fenster steht") != std::string::npos; }))
        << first.text();
    std::this_thread::sleep_for(500ms);  // let the window manager settle the new window
    XIconifyWindow(x.display, *window, DefaultScreen(x.display));
    XFlush(x.display);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state != IsViewable; }, 10s));
    Program third("third");
    EXPECT_EQ(third.wait(), 0);
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s)) << "restored";
}

// A close from the window manager (frame, task bar, Alt+F4) only hides the main window: were it
// destroyed, neither a second start nor the tray could bring it back.
TEST(Instance, MainWindowClosedByTheWindowManagerComesBackWithTheNextStart) {
    Program first("first");
    std::optional<platform::ForeignWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = platform::find_window_by_title("Voice Recorder")).has_value(); }))
        << first.text();
    XProbe x;
    Program show("zeigen");
    EXPECT_EQ(show.wait(), 0);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s)) << show.text();

    x.request_close(*window);
    ASSERT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsUnmapped; }, 10s));
    Program again("wieder");
    EXPECT_EQ(again.wait(), 0);
    EXPECT_TRUE(in_order(again.text(), {"[SINGLE-INSTANCE] Found existing window, bringing to front..."}))
        << again.text();
    EXPECT_TRUE(eventually([&] { return x.attributes(*window).map_state == IsViewable; }, 10s));
    EXPECT_TRUE(eventually([&] { return x.active_window() == *window; }, 10s));
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "still running\n" << first.text();
}

TEST(Instance, SecondStartWithoutAWindowYetJustEnds) {
    // Another process holds the lock but has no main window (still starting).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        char claimed = platform::claim_instance_lock("Global\\WortfangSingleInstanceMutex") ==
                               platform::InstanceLock::First
                           ? 'y'
                           : 'n';
        (void)!write(ready[1], &claimed, 1);
        pause();
        _exit(0);
    }
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    EXPECT_EQ(claimed, 'y');

    Program second("second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(in_order(second.text(), {"[SINGLE-INSTANCE] App is already running!",
                                         "[SINGLE-INSTANCE] Could not find existing window"}))
        << second.text();

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The kernel gave the lock back with the process: the next start is a first instance.
    Program next("next");
    EXPECT_TRUE(eventually([&] { return next.text().find("First instance") != std::string::npos; }, 10s))
        << next.text();
}

// Another user's copy, started first, holds a lock of its own and blocks nobody; and nobody can
// hold this user's lock for them: it lives in a folder only its owner can enter.
TEST(Instance, AnotherUsersCopyDoesNotBlockThisUsersStart) {
    constexpr uid_t kAndere = 65534;
    if (geteuid() != 0) GTEST_SKIP() << "starting a copy as another user needs root";
    char vorlage[] = "/tmp/wortfang-andere.XXXXXX";
    ASSERT_NE(mkdtemp(vorlage), nullptr);
    const fs::path andere = vorlage;
    ASSERT_EQ(chown(andere.c_str(), kAndere, kAndere), 0);
    const auto eigene = platform::instance_lock_file(config::kInstanceLockName);
    ASSERT_TRUE(eigene);
    const std::string laufzeit = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(eigene->parent_path(), fs::path(laufzeit));
    // A runtime folder named in the environment but another user's, or open to everyone, is passed by.
    for (const fs::path& fremd : {andere, fs::path("/tmp")}) {
        setenv("XDG_RUNTIME_DIR", fremd.c_str(), 1);
        const auto datei = platform::instance_lock_file(config::kInstanceLockName);
        EXPECT_TRUE(!datei || datei->parent_path() != fremd) << fremd;
    }
    setenv("XDG_RUNTIME_DIR", laufzeit.c_str(), 1);

    // The other user's copy: its own runtime folder, as its session would give it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        setenv("XDG_RUNTIME_DIR", andere.c_str(), 1);
        setenv("HOME", andere.c_str(), 1);
        const bool gewechselt = setgroups(0, nullptr) == 0 && setgid(kAndere) == 0 && setuid(kAndere) == 0;
        const bool eigenes = gewechselt && platform::claim_instance_lock(config::kInstanceLockName) ==
                                               platform::InstanceLock::First;
        // This user's lock file cannot even be opened by the other user.
        const bool fremdes = open(eigene->c_str(), O_RDONLY) >= 0;
        const char bericht = !gewechselt ? 'u' : !eigenes ? 'n' : fremdes ? 'f' : 'y';
        (void)!write(ready[1], &bericht, 1);
        pause();
        _exit(0);
    }
    char bericht = 0;
    ASSERT_EQ(read(ready[0], &bericht, 1), 1);
    EXPECT_EQ(bericht, 'y') << "u: no user change, n: the other copy got no lock, f: it opened this user's lock";

    Program first("erster");
    EXPECT_TRUE(eventually([&] { return first.text().find("First instance") != std::string::npos; }, 10s))
        << first.text();
    EXPECT_EQ(first.text().find("already running"), std::string::npos) << first.text();

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    fs::remove_all(andere);
}

// The page starts a recording the way the dictation does, then a termination signal
// arrives: the recording's file must be a whole WAV file and the lock free again.
TEST(Instance, TerminationSignalFinishesTheRecordingAndEndsCleanly) {
    audio_test::PulseServer server(audio_test::standard_mics());
    ASSERT_TRUE(server.ready()) << server.log();
    audio_test::Feeder mic(server, server.mics()[0]);
    ASSERT_TRUE(mic.ok());
    const fs::path folder = session_dir() / "aufnahmen";
    Program program("beenden", recording_script(folder), {"PULSE_SERVER=" + server.address()});

    const fs::path wav = wait_for_recording(folder);
    ASSERT_FALSE(wav.empty()) << program.text() << read_file(log_file());

    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.text();
    EXPECT_NE(program.text().find("[CMD] Stopped: " + wav.string()), std::string::npos) << program.text();

    expect_finished_wav(wav);

    // The lock went with the process: the next start is a first instance again.
    Program next("danach");
    EXPECT_TRUE(eventually([&] { return next.text().find("First instance") != std::string::npos; }, 10s))
        << next.text();
}

}  // namespace
