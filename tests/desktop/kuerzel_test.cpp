// The shortcut commands as the main window uses them, with keys typed on the real X server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using desktop_test::json;
using desktop_test::pump_until;
using namespace std::chrono_literals;

int grab_error = 0;
int note_grab_error(Display*, XErrorEvent* event) {
    grab_error = event->error_code;
    return 0;
}

class Kuerzel : public desktop_test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        core_->events().observe([this](std::optional<std::string_view>, std::string_view event, const json&) {
            events_.emplace_back(event);
        });
    }
    void TearDown() override {
        CoreTest::TearDown();
        XCloseDisplay(other_program_);
    }

    // Presses the keys in order, then lets them go in reverse order.
    void tap(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys) XTestFakeKeyEvent(other_program_, XKeysymToKeycode(other_program_, k), True, CurrentTime);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            XTestFakeKeyEvent(other_program_, XKeysymToKeycode(other_program_, *it), False, CurrentTime);
        XSync(other_program_, False);
    }

    // Another program holding a combination for itself; returns the X error, 0 when it got it.
    int grab_elsewhere(KeySym key, unsigned modifiers) {
        grab_error = 0;
        auto previous = XSetErrorHandler(note_grab_error);
        XGrabKey(other_program_, XKeysymToKeycode(other_program_, key), modifiers, DefaultRootWindow(other_program_),
                 False, GrabModeAsync, GrabModeAsync);
        XSync(other_program_, False);
        XSetErrorHandler(previous);
        return grab_error;
    }

    Display* other_program_ = XOpenDisplay(nullptr);
    std::vector<std::string> events_;
};

TEST_F(Kuerzel, RefusedSlotsAreReportedInOrderAndTheRestWork) {
    ASSERT_EQ(grab_elsewhere(XK_g, ControlMask | Mod1Mask), 0);
    auto result = invoke("update_global_shortcut", {{"shortcut", ""},
                                                    {"focusShortcut", "   "},
                                                    {"cancelShortcut", "Ctrl+Alt+G"},
                                                    {"screenshotShortcut", "Ctrl+Alt+Gurke"},
                                                    {"textAnalyseShortcut", "Ctrl+Alt+T"}});
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.value.size(), 3u) << result.value.dump();
    EXPECT_EQ(result.value[0]["feld"], "globalShortcut");
    EXPECT_EQ(result.value[0]["kuerzel"], "");
    EXPECT_EQ(result.value[1]["feld"], "cancelShortcut");
    EXPECT_EQ(result.value[1]["grund"], "Kürzel ist bereits von einem anderen Programm belegt");
    EXPECT_EQ(result.value[2]["feld"], "screenshotShortcut");
    EXPECT_EQ(result.value[2].dump().find("\"feld\""), 1u) << "fields in the order feld, kuerzel, grund";

    // The text-analysis slot works although others failed; it brings the main window with the text view.
    auto config = wortfang::main_window_config();
    ASSERT_TRUE(shell_->create(config));
    tap({XK_Control_L, XK_Alt_L, XK_t});
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main"); }, 3s));
    EXPECT_NE(std::find(events_.begin(), events_.end(), "navigate-view"), events_.end());
}

TEST_F(Kuerzel, RecordingShortcutStartsInDictationModeElseBringsTheWindow) {
    ASSERT_TRUE(shell_->create(wortfang::main_window_config()));
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    EXPECT_EQ(invoke("get_dictation_mode").value, true);
    auto result = invoke("update_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}, {"aufnahmeModus", "halten"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.error << result.value.dump();

    tap({XK_Control_L, XK_Alt_L, XK_k});
    EXPECT_TRUE(pump_until([&] { return !events_.empty(); }, 3s));
    EXPECT_EQ(events_, std::vector<std::string>{"start-background-recording"});
    EXPECT_FALSE(shell_->is_visible("main")) << "dictation mode records in the background";

    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", false}}).ok);
    tap({XK_Control_L, XK_Alt_L, XK_k});
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main"); }, 3s));
    EXPECT_EQ(events_.size(), 1u);

    // A new registration first gives up the old combinations.
    ASSERT_TRUE(invoke("update_global_shortcut", {{"shortcut", "Ctrl+Alt+L"}}).ok);
    EXPECT_EQ(grab_elsewhere(XK_k, ControlMask | Mod1Mask), 0);
}

TEST_F(Kuerzel, FocusShortcutTogglesTheWindowAndCancelIsSent) {
    ASSERT_TRUE(shell_->create(wortfang::main_window_config()));
    auto result = invoke("update_global_shortcut",
                         {{"shortcut", "Ctrl+Alt+K"}, {"focusShortcut", "Ctrl+Alt+F"}, {"cancelShortcut", "Ctrl+Alt+X"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.error << result.value.dump();

    tap({XK_Control_L, XK_Alt_L, XK_f});
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main") && shell_->is_focused("main"); }, 3s));
    tap({XK_Control_L, XK_Alt_L, XK_f});
    EXPECT_TRUE(pump_until([&] { return !shell_->is_visible("main"); }, 3s)) << "in front and focused: it hides";

    tap({XK_Control_L, XK_Alt_L, XK_x});
    EXPECT_TRUE(pump_until([&] { return !events_.empty(); }, 3s));
    EXPECT_EQ(events_, std::vector<std::string>{"global-shortcut-cancel"});
}

}  // namespace
