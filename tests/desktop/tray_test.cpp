// The tray: the menu's items by identifier and the icon's switch with the core in the test
// process; the real program's icon in a real XEmbed tray host (trayer), clicked as a user would.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../audio/pulse_server.hpp"
#include "app/config.hpp"
#include "app/log.hpp"
#include "artefakte.hpp"
#include "core_fixture.hpp"
#include "fenster/tray.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
#include "tray_host.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;
using app::CommandResult;

// ---------------------------------------------------------------- the core, no tray host

class TrayMenu : public CoreTest {
protected:
    // Records what reaches a command instead of running it.
    void stand_in(const std::string& command, CommandResult answer, std::vector<json>& calls) {
        // The handler keeps a reference to the caller's vector, so that vector must live as long
        // as commands may still arrive; the answer is copied in and is the same for every call.
        core_->dispatcher().set_handler(command, [&calls, answer](app::CommandContext&, const json& args) {
            calls.push_back(args);
            return answer;
        });
    }
    // An ASSERT inside a helper ends only the helper: if creating the window fails, the calling
    // test is marked failed but runs on.
    void show_main_hidden() { ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster())); }
};

TEST_F(TrayMenu, SettingsItemsOpenTheSettingsWindowOnTheirTab) {
    std::vector<json> calls;
    stand_in("open_settings_window", CommandResult::success(), calls);
    // The tab is the identifier without its "settings_" prefix, except for the first item:
    // "settings_general" opens the tab "settings".
    const std::vector<std::pair<std::string, std::string>> items{{"settings_general", "settings"},
                                                                 {"settings_hotkeys", "hotkeys"},
                                                                 {"settings_voicecommands", "voicecommands"},
                                                                 {"settings_statistics", "statistics"},
                                                                 {"settings_history", "history"}};
    for (const auto& [id, tab] : items) tray::menue_gewaehlt(*core_, id);
    // The calls are waited for on the event loop, and the size is asserted because the loop below
    // indexes calls by item; a missing call would read past the end.
    ASSERT_TRUE(pump_until([&] { return calls.size() == items.size(); })) << calls.size();
    // Comparing by index also checks the order: the third item picked must be the third call, with
    // {"tab": "voicecommands"}.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(calls[i], json({{"tab", items[i].second}})) << items[i].first;
}

TEST_F(TrayMenu, ScreenshotStartsTheFlowAndReportsItsFailureOnTheErrorOutput) {
    std::vector<json> calls;
    stand_in("start_screenshot_flow", CommandResult::failure("Bildschirm nicht lesbar"), calls);
    testing::internal::CaptureStderr();
    tray::menue_gewaehlt(*core_, "screenshot");
    pump_until([&] { return !calls.empty(); });
    // A condition that is never true makes this a plain 200 ms of turning the loop. It has to
    // happen before the capture ends, or the error line would be missed.
    pump_until([] { return false; }, 200ms);  // the answer follows the handler on the loop
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_NE(errors.find("[SCREENSHOT] Failed to start flow: Bildschirm nicht lesbar\n"), std::string::npos) << errors;
}

TEST_F(TrayMenu, TextAnalyseShowsTheTextViewOfTheMainWindow) {
    std::vector<std::pair<std::string, json>> events;
    // The name arrives as a view, so it is copied into a string to outlast the callback.
    core_->events().observe([&](std::optional<std::string_view>, std::string_view event, const json& payload) {
        events.emplace_back(std::string(event), payload);
    });
    tray::menue_gewaehlt(*core_, "text_analyse");
    EXPECT_TRUE(events.empty()) << "no main window, nothing to navigate";

    show_main_hidden();
    tray::menue_gewaehlt(*core_, "text_analyse");
    // The loop is not turned between the pick and this check, so the event must have been sent by
    // the time menue_gewaehlt returns. Only visibility and focus, which depend on the window
    // system, are waited for.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "navigate-view");
    EXPECT_EQ(events[0].second, "text");
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main") && shell_->is_focused("main"); }));
}

TEST_F(TrayMenu, ShowBringsUpTheMainWindow) {
    show_main_hidden();
    ASSERT_FALSE(shell_->is_visible("main"));
    tray::menue_gewaehlt(*core_, "show");
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main") && shell_->is_focused("main"); }));
}

TEST_F(TrayMenu, QuitEndsTheEventLoopWithStatusZero) {
    // run() blocks until the loop ends, so the pick is posted beforehand and carried out from
    // inside the running loop.
    core_->runtime().main.post([this] { tray::menue_gewaehlt(*core_, "quit"); });
    EXPECT_EQ(shell_->run(), 0);
}

TEST_F(TrayMenu, UnknownItemsDoNothing) {
    show_main_hidden();
    // The identifier for quitting is "quit"; "beenden" resembles the label the user reads and must
    // not work in its place.
    tray::menue_gewaehlt(*core_, "beenden");
    tray::menue_gewaehlt(*core_, "");
    // Gives a window shown by mistake the time to appear, since showing takes effect only while
    // the loop turns.
    pump_until([] { return false; }, 200ms);
    EXPECT_FALSE(shell_->is_visible("main"));
}

// What the icon was last told.
struct RecordingTray : platform::Tray {
    platform::TrayPicture picture = platform::TrayPicture::Idle;
    std::string tooltip = tray::kTooltipRuhe;
    void set_picture(platform::TrayPicture p) override { picture = p; }
    void set_tooltip(std::string_view text) override { tooltip = text; }
    bool shown() const override { return true; }
};

TEST_F(TrayMenu, TrayIconFollowsTheRecordingAndStaysOnARepeatedTrue) {
    // Without an icon in the state the command still succeeds, so callers need not know whether
    // the desktop has a tray.
    EXPECT_TRUE(invoke("set_tray_icon", {{"recording", true}}).ok) << "no icon yet: nothing to switch";

    // The state takes ownership of the icon; the raw pointer is kept for looking at it and is
    // valid only while the state holds that same object.
    auto owned = std::make_unique<RecordingTray>();
    auto* icon = owned.get();
    core_->state<tray::TrayState>().lock()->symbol = std::move(owned);
    // The second round sends the same true again. A command that toggled would be back at the idle
    // picture on call 1.
    for (int i = 0; i < 2; ++i) {
        auto answer = invoke("set_tray_icon", {{"recording", true}});
        EXPECT_TRUE(answer.ok);
        EXPECT_TRUE(answer.value.is_null());
        EXPECT_EQ(icon->picture, platform::TrayPicture::Recording) << "call " << i;
        EXPECT_EQ(icon->tooltip, "WortFang – Aufnahme läuft") << "call " << i;
    }
    invoke("set_tray_icon", {{"recording", false}});
    EXPECT_EQ(icon->picture, platform::TrayPicture::Idle);
    EXPECT_EQ(icon->tooltip, "WortFang");
}

TEST_F(TrayMenu, BuildingTheIconNeedsNoTrayHost) {
    auto built = tray::erstellen(*core_);
    ASSERT_TRUE(built) << built.error();
    auto state = core_->state<tray::TrayState>().lock();
    // Success here means that the icon object exists in the state. Whether a host displays it is a
    // separate question, answered by shown().
    ASSERT_TRUE(state->symbol);
    EXPECT_FALSE(state->symbol->shown()) << "this display has no tray host";
}

// ---------------------------------------------------------------- the real program

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A window's top left corner in screen coordinates and its size, all in pixels.
struct Spot {
    int x, y, width, height;
};

// The attributes give a position relative to the parent window, and the icon sits inside the
// host's window. Translating its corner (0, 0) to the root window gives the place the mouse has to
// go.
Spot on_screen(XProbe& x, Window window) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &rx, &ry, &child);
    auto a = x.attributes(window);
    return {rx, ry, a.width, a.height};
}

// Counts the icon's pixels that are clearly white and clearly red.
std::pair<int, int> white_and_red(XProbe& x, Window icon) {
    auto a = x.attributes(icon);
    XImage* image = XGetImage(x.display, icon, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    // A failed grab counts as no coloured pixels, so a caller that polls simply looks again.
    if (!image) return {0, 0};
    int white = 0, red = 0;
    for (int py = 0; py < a.height; ++py) {
        for (int px = 0; px < a.width; ++px) {
            unsigned long p = XGetPixel(image, px, py);
            // Reads the pixel as 0xRRGGBB: 0xff0000 gives r 255, g 0, b 0 and counts as red,
            // 0xffffff counts as white. Blended edge pixels such as (255, 150, 150) count as
            // neither.
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (r > 230 && g > 230 && b > 230) ++white;
            if (r > 200 && g < 90 && b < 90) ++red;
        }
    }
    XDestroyImage(image);
    return {white, red};
}

void screenshot(const std::string& name) {
    // The static runs the toolkit's start once per process, at the first picture; later calls
    // reuse its result.
    static bool toolkit = platform::gtk::init_toolkit();
    ASSERT_TRUE(toolkit);
    desktop_test::bildschirm_ablegen(name);
}

void click(const Spot& at, int button) {
    // Aims at the middle: an icon at x 100 with width 24 is clicked at 112. With --sync xdotool
    // waits for the pointer to arrive before it presses the button.
    ASSERT_TRUE(run("xdotool mousemove --sync " + std::to_string(at.x + at.width / 2) + " " +
                    std::to_string(at.y + at.height / 2) + " click " + std::to_string(button)));
}

TEST(TrayHostTest, LeftClickBringsUpTheMainWindowAndTheRightOneTheMenu) {
    // Objects go in reverse order, so the program declared below ends before its tray host and the
    // display connection do. The host must own the tray before the program starts.
    XProbe x;
    TrayHost host;
    ASSERT_TRUE(host.ready(x)) << "trayer did not take the tray";
    Program program("tray");
    ASSERT_TRUE(eventually([&] { return program.text().find("[TRAY] Symbol im Infobereich") != std::string::npos; }))
        << program.text();
    EXPECT_TRUE(in_order(program.text(), {"=== APP SETUP COMPLETE ===", "[SETUP] System tray created"}))
        << program.text();
    std::optional<Window> icon;
    ASSERT_TRUE(eventually([&] { return (icon = tray_icon(x)).has_value(); }, 10s));
    const Spot spot = on_screen(x, *icon);
    EXPECT_GE(spot.width, 16);

    // The host embeds the icon before it paints it: on a busy machine the first look finds it blank.
    int white = 0, red = 0;
    EXPECT_TRUE(eventually([&] {
        std::tie(white, red) = white_and_red(x, *icon);
        return white > 20;
    }, 10s)) << "the idle picture: a white microphone";
    // Judges the same look that ended the wait above, as the lambda writes both counts.
    EXPECT_EQ(red, 0);

    std::optional<platform::ForeignWindow> main;
    ASSERT_TRUE(eventually([&] { return (main = platform::find_window_by_title("Voice Recorder")).has_value(); }));
    // The window can be found by its title although it is not mapped yet; the handle stays the
    // same when the click shows it.
    ASSERT_NE(x.attributes(*main).map_state, IsViewable) << "hidden until asked for";
    click(spot, 1);
    EXPECT_TRUE(eventually([&] { return x.attributes(*main).map_state == IsViewable; }, 10s)) << program.text();
    EXPECT_TRUE(eventually([&] { return x.active_window() == *main; }, 10s)) << "focused";
    EXPECT_FALSE(menu_open(x)) << "the left button opens no menu";

    click(spot, 3);
    ASSERT_TRUE(eventually([&] { return menu_open(x); }, 10s)) << program.text();
    std::this_thread::sleep_for(300ms);  // drawn
    screenshot("tray-menu");
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(eventually([&] { return !menu_open(x); }, 10s));
}

// "Beenden" picked in the real menu while a recording runs: the same safe way out as a
// termination signal, the recording's file finished, status 0.
TEST(TrayHostTest, QuitFromTheMenuFinishesTheRecordingAndExitsWithZero) {
    // The sound server comes first because its address goes into the program's environment, and it
    // outlives the program on the way out.
    audio_test::PulseServer server(audio_test::standard_mics());
    ASSERT_TRUE(server.ready()) << server.log();
    audio_test::Feeder mic(server, server.mics()[0]);
    ASSERT_TRUE(mic.ok());
    XProbe x;
    TrayHost host;
    ASSERT_TRUE(host.ready(x));
    // The script polls every 100 ms, in the main window only, and stops at the first true, so the
    // icon is switched once the recording really runs.
    const fs::path folder = session_dir() / "aufnahmen";
    // As the dictation does: the icon turns to recording with the recording.
    const std::string icon_script = R"JS(
      if (window.__WORTFANG__.label === 'main') {
        const w = window.__WORTFANG__;
        const rot = setInterval(() => w.invoke('is_recording').then((laeuft) => {
          if (laeuft) { clearInterval(rot); w.invoke('set_tray_icon', { recording: true }); }
        }), 100);
      })JS";
    Program program("beenden", recording_script(folder) + icon_script, {"PULSE_SERVER=" + server.address()});
    const fs::path wav = wait_for_recording(folder);
    ASSERT_FALSE(wav.empty()) << program.text() << read_file(log_file());

    std::optional<Window> icon;
    ASSERT_TRUE(eventually([&] { return (icon = tray_icon(x)).has_value(); }, 10s)) << program.text();
    EXPECT_TRUE(eventually([&] { return white_and_red(x, *icon).second > 20; }, 10s)) << "the red microphone";
    screenshot("tray-recording");

    click(on_screen(x, *icon), 3);
    ASSERT_TRUE(eventually([&] { return menu_open(x); }, 10s)) << program.text();
    // From a menu with nothing selected, Up selects its last item: "Beenden".
    ASSERT_TRUE(run("xdotool key Up"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(run("xdotool key Return"));

    EXPECT_EQ(program.wait(30s), 0) << program.text();
    // The order is the point: the recording must be reported as stopped after quitting begins and
    // before the program reports its end.
    EXPECT_TRUE(in_order(program.text(), {"[TRAY] Menue: quit", "[QUIT] Programm wird beendet",
                                          "[CMD] Stopped: " + wav.string(), "[QUIT] beendet"}))
        << program.text();
    // Looked at only after the process has exited, when it can no longer write to the file.
    expect_finished_wav(wav);
}

// No tray host on this desktop: the program runs on, says so in its log, and a second start
// is still the way back to its window.
TEST(TrayHostTest, WithoutAHostTheProgramRunsAndASecondStartBringsTheWindow) {
    Program program("ohne-host");
    ASSERT_TRUE(eventually([&] {
        return read_file(log_file()).find("[TRAY] Kein Infobereich auf diesem Desktop") != std::string::npos;
    })) << program.text();
    EXPECT_NE(program.text().find("[SETUP] System tray created"), std::string::npos) << program.text();
    // Here -1 means that the process had not ended within the second; an exit would give its
    // status.
    EXPECT_EQ(program.wait(1s), -1) << "still running";

    std::optional<platform::ForeignWindow> main;
    // Found before the second start, so the handle belongs to the first program's window.
    ASSERT_TRUE(eventually([&] { return (main = platform::find_window_by_title("Voice Recorder")).has_value(); }));
    Program second("zweiter");
    // The second process must end by itself with status 0, while the window that becomes visible
    // is the first one's.
    EXPECT_EQ(second.wait(), 0) << second.text();
    XProbe x;
    EXPECT_TRUE(eventually([&] { return x.attributes(*main).map_state == IsViewable; }, 10s));
}

}  // namespace
