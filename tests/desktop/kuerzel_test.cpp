// The shortcut commands as the main window uses them, with keys typed on the real X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "diktat/kuerzel.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"
#include "x_probe.hpp"

#include <X11/XF86keysym.h>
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

    // Presses the keys in order, then lets them go in reverse order, all before the loop turns.
    void tap(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys) press(k, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) press(*it, false);
        XSync(other_program_, False);
    }
    // As a hand does it, the loop turning all the while: the modifiers go down first, the last
    // key is held for a moment, then everything is let go.
    void hold(std::initializer_list<KeySym> keys, std::chrono::milliseconds held = 100ms) {
        for (auto it = keys.begin(); it + 1 != keys.end(); ++it) press(*it, true);
        XSync(other_program_, False);
        pump_until([] { return false; }, 50ms);
        press(*std::rbegin(keys), true);
        XSync(other_program_, False);
        pump_until([] { return false; }, held);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) press(*it, false);
        XSync(other_program_, False);
    }
    void press(KeySym key, bool down) {
        XTestFakeKeyEvent(other_program_, XKeysymToKeycode(other_program_, key), down, CurrentTime);
    }
    long count(const std::string& event) const { return std::count(events_.begin(), events_.end(), event); }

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
    auto config = desktop_test::stilles_hauptfenster();
    ASSERT_TRUE(shell_->create(config));
    tap({XK_Control_L, XK_Alt_L, XK_t});
    EXPECT_TRUE(pump_until([&] { return shell_->is_visible("main"); }, 3s));
    EXPECT_NE(std::find(events_.begin(), events_.end(), "navigate-view"), events_.end());
}

TEST_F(Kuerzel, RecordingShortcutStartsInDictationModeElseBringsTheWindow) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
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

// Keys held as a user holds them: while the grab has the keyboard the toolkit calls the main
// window inactive, yet it is the active window and the shortcut hides it.
TEST_F(Kuerzel, FocusShortcutTogglesTheWindowAndCancelIsSent) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    auto result = invoke("update_global_shortcut",
                         {{"shortcut", "Ctrl+Alt+K"}, {"focusShortcut", "Ctrl+Alt+F"}, {"cancelShortcut", "Ctrl+Alt+X"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.error << result.value.dump();
    const auto main = platform::find_window_by_title(wortfang::main_window_config().title);
    ASSERT_TRUE(main);
    XProbe probe;
    auto in_front = [&] {
        return shell_->is_visible("main") && shell_->is_focused("main") && !probe.is_above(*main);
    };

    // The first time it comes as it was made, pinned on top; on its way it becomes ordinary.
    hold({XK_Control_L, XK_Alt_L, XK_f});
    EXPECT_TRUE(pump_until(in_front, 3s)) << "in front, focused and an ordinary window";

    // Another program's window in front: the main window comes back, pinned on top for a
    // moment. The window manager's changes of its state carry the server's times: pinning
    // and letting go must not reach it together.
    Window other = XCreateSimpleWindow(probe.display, DefaultRootWindow(probe.display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(probe.display, other);
    XSync(probe.display, False);
    ASSERT_TRUE(pump_until([&] { return platform::activate_window(other) && probe.active_window() == other; }, 3s));
    XSelectInput(probe.display, *main, PropertyChangeMask);
    XSync(probe.display, False);
    hold({XK_Control_L, XK_Alt_L, XK_f});
    EXPECT_TRUE(pump_until(in_front, 3s)) << "in front, focused and an ordinary window again";
    EXPECT_EQ(probe.active_window(), *main);
    const Atom state = XInternAtom(probe.display, "_NET_WM_STATE", False);
    std::vector<Time> changes;
    while (XPending(probe.display)) {
        XEvent event;
        XNextEvent(probe.display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == state) changes.push_back(event.xproperty.time);
    }
    ASSERT_GE(changes.size(), 2u);
    EXPECT_GE(changes.back() - changes.front(), 25u) << "pinned and let go at once: the pulse did nothing";

    hold({XK_Control_L, XK_Alt_L, XK_f});
    EXPECT_TRUE(pump_until([&] { return !shell_->is_visible("main"); }, 3s)) << "in front and focused: it hides";
    XDestroyWindow(probe.display, other);

    hold({XK_Control_L, XK_Alt_L, XK_x});
    EXPECT_TRUE(pump_until([&] { return !events_.empty(); }, 3s));
    EXPECT_EQ(events_, std::vector<std::string>{"global-shortcut-cancel"});
}

// A held key repeats as further presses; the shortcuts that act on presses act once.
TEST_F(Kuerzel, PressOnlyShortcutsActOncePerPressWhileTheKeyRepeats) {
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(other_program_, XkbUseCoreKbd, &delay, &interval));
    XkbSetAutoRepeatRate(other_program_, XkbUseCoreKbd, 100, 20);
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    auto result = invoke("update_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}, {"cancelShortcut", "Ctrl+Alt+X"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.error << result.value.dump();

    hold({XK_Control_L, XK_Alt_L, XK_x}, 600ms);
    pump_until([] { return false; }, 200ms);
    EXPECT_EQ(count("global-shortcut-cancel"), 1);
    hold({XK_Control_L, XK_Alt_L, XK_x}, 600ms);
    EXPECT_TRUE(pump_until([&] { return count("global-shortcut-cancel") >= 2; }, 3s));
    pump_until([] { return false; }, 200ms);
    EXPECT_EQ(count("global-shortcut-cancel"), 2);
    XkbSetAutoRepeatRate(other_program_, XkbUseCoreKbd, delay, interval);
}

// Alone, a key that types would fire on every keystroke in every program: such a shortcut is
// refused and its key stays free; function and media keys may stand alone.
TEST_F(Kuerzel, KeysThatTypeAreRefusedWithoutCtrlAltOrMeta) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    auto result = invoke("update_global_shortcut", {{"shortcut", "A"},
                                                    {"focusShortcut", "Shift+Space"},
                                                    {"cancelShortcut", "F9"},
                                                    {"textAnalyseShortcut", "AudioVolumeMute"}});
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.value.size(), 2u) << result.value.dump();
    EXPECT_EQ(result.value[0]["feld"], "globalShortcut");
    EXPECT_EQ(result.value[1]["feld"], "focusShortcut");
    for (const auto& refused : result.value) {
        EXPECT_NE(refused["grund"].get<std::string>().find("geht nur zusammen mit Ctrl, Alt oder Meta"), std::string::npos)
            << refused.dump();
    }
    EXPECT_EQ(grab_elsewhere(XK_a, 0), 0) << "the letter stays free for typing";
    EXPECT_EQ(grab_elsewhere(XK_space, ShiftMask), 0);

    tap({XK_F9});
    tap({XF86XK_AudioMute});
    EXPECT_TRUE(pump_until([&] { return count("global-shortcut-cancel") == 1 && count("navigate-view") == 1; }, 3s))
        << testing::PrintToString(events_);
}

// While a shortcut field has the focus the program's shortcuts let their keys through, so the
// field captures the current shortcut instead of it acting; a registration meanwhile still
// tells what the system refuses and keeps the keys free. When the field lets go, or its window
// is gone, the last registration is in force again.
TEST_F(Kuerzel, SuspendedWhileAFieldHasTheFocusAndBackAfterwards) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    ASSERT_TRUE(invoke("set_dictation_mode", {{"enabled", true}}).ok);
    auto result = invoke("update_global_shortcut", {{"shortcut", "Ctrl+Alt+K"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.error << result.value.dump();
    auto aus_fenster = [&](const std::string& befehl, const std::string& fenster) {
        std::optional<app::CommandResult> antwort;
        core_->dispatcher().invoke(befehl, json::object(), fenster, [&](app::CommandResult r) { antwort = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return antwort.has_value(); })) << befehl;
        EXPECT_TRUE(antwort && antwort->ok) << befehl << ": " << (antwort ? antwort->error : "");
    };
    // Taken by another program for a moment: proves the key is free, then gives it back.
    auto frei = [&](KeySym key) {
        const bool ist_frei = grab_elsewhere(key, ControlMask | Mod1Mask) == 0;
        XUngrabKey(other_program_, XKeysymToKeycode(other_program_, key), ControlMask | Mod1Mask,
                   DefaultRootWindow(other_program_));
        XSync(other_program_, False);
        return ist_frei;
    };

    aus_fenster("kuerzel_aussetzen", "einfuehrung");
    EXPECT_TRUE(frei(XK_k)) << "suspended, the key is left to the focused field";
    tap({XK_Control_L, XK_Alt_L, XK_k});
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(count("start-background-recording"), 0);

    // A second field elsewhere holds them too; a new combination is checked but not kept.
    aus_fenster("kuerzel_aussetzen", "settings");
    result = invoke("update_global_shortcut", {{"shortcut", "A"}, {"focusShortcut", "Ctrl+Alt+L"}});
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.value.size(), 1u) << result.value.dump();
    EXPECT_EQ(result.value[0]["feld"], "globalShortcut");
    EXPECT_TRUE(frei(XK_l));
    result = invoke("update_global_shortcut", {{"shortcut", "Ctrl+Alt+J"}});
    ASSERT_TRUE(result.ok && result.value.empty()) << result.value.dump();
    EXPECT_TRUE(frei(XK_j));

    aus_fenster("kuerzel_fortsetzen", "settings");
    EXPECT_TRUE(frei(XK_j)) << "another field still has the focus";
    // That window closes while its field has the focus: no blur comes, the window's end does it.
    kuerzel::fenster_weg(*core_, "einfuehrung");
    EXPECT_FALSE(frei(XK_j)) << "the last registration is in force again";
    EXPECT_TRUE(frei(XK_k)) << "the one before it is not";
    tap({XK_Control_L, XK_Alt_L, XK_j});
    EXPECT_TRUE(pump_until([&] { return count("start-background-recording") == 1; }, 3s));
}

}  // namespace
