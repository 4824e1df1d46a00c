// System-wide shortcuts against a real X server: reading shortcut texts, grabs, and key
// events typed through XTest as a keyboard would send them.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/global_shortcuts.hpp"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x_probe.hpp"

namespace {

using namespace std::chrono_literals;
using platform::KeyState;

// Compared whole in CombinationHeldByAnotherProgramIsRefusedAlone, so a change to this wording and
// to the one register_shortcut returns must go together.
constexpr const char* kTaken = "Kürzel ist bereits von einem anderen Programm belegt";

// One row pairs a text given to parse_shortcut with the spelling shortcut_text must give back and
// the keysym it must choose.
struct Accepted {
    const char* text;
    const char* written;  // the settings' spelling
    // Letters are expected as the lowercase keysym whatever case the text has: "Ctrl+K" gives
    // XK_k, "Alt+Ł" gives XK_lstroke.
    KeySym key;
};

// The rows fix the normal form: modifiers come out in the order Ctrl, Shift, Alt, Meta, doubled
// ones merge, and case and surrounding spaces do not count. "Meta+Shift+Ctrl+Alt+Enter" thus
// becomes "Ctrl+Shift+Alt+Meta+Enter". In the last row the keysym is the Unicode form, 0x1000000
// plus the code point U+04D9.
const Accepted kAccepted[] = {
    {"Ctrl+Shift+Space", "Ctrl+Shift+Space", XK_space},
    {"control+alt+k", "Ctrl+Alt+K", XK_k},
    {"Ctrl+K", "Ctrl+K", XK_k},
    {"CmdOrCtrl+Super+F5", "Ctrl+Meta+F5", XK_F5},
    {" Shift + f24 ", "Shift+F24", XK_F24},
    {"Meta+Shift+Ctrl+Alt+Enter", "Ctrl+Shift+Alt+Meta+Enter", XK_Return},
    {"Strg+Esc", "Ctrl+Escape", XK_Escape},
    {"Alt+Return", "Alt+Enter", XK_Return},
    {"Ctrl+Ctrl+Tab", "Ctrl+Tab", XK_Tab},
    {"Ctrl+.", "Ctrl+.", XK_period},
    {"Ctrl+1", "Ctrl+1", XK_1},
    {"Ctrl++", "Ctrl+Plus", XK_plus},
    {"+", "Plus", XK_plus},
    {"Ctrl+ArrowUp", "Ctrl+Up", XK_Up},
    {"Alt+pagedown", "Alt+PageDown", XK_Next},
    {"Ctrl+ä", "Ctrl+Ä", XK_adiaeresis},
    {"Ctrl+KP_Add", "Ctrl+KP_Add", XK_KP_Add},
    {"F9", "F9", XK_F9},
    // As a web page's key events name them.
    {"Ctrl+ContextMenu", "Ctrl+ContextMenu", XK_Menu},
    {"AudioVolumeMute", "AudioVolumeMute", XF86XK_AudioMute},
    {"Shift+MediaPlayPause", "Shift+MediaPlayPause", XF86XK_AudioPlay},
    {"Meta+MediaPlay", "Meta+MediaPlayPause", XF86XK_AudioPlay},
    {"Alt+MediaTrackNext", "Alt+MediaTrackNext", XF86XK_AudioNext},
    {"Ctrl+BrowserBack", "Ctrl+BrowserBack", XF86XK_Back},
    // Letters outside Latin-1, by the keysym layouts list them under.
    {"Ctrl+ж", "Ctrl+Ж", XK_Cyrillic_zhe},
    {"Alt+Ł", "Alt+Ł", XK_lstroke},
    {"Ctrl+Ω", "Ctrl+Ω", XK_Greek_omega},
    {"Ctrl+ә", "Ctrl+Ә", 0x10004d9},
};

// The modifiers are checked only through the written text; the keysym is compared directly.
TEST(ShortcutText, AcceptedTextsAndTheirSettingsSpelling) {
    for (const auto& accepted : kAccepted) {
        SCOPED_TRACE(accepted.text);
        auto parsed = platform::parse_shortcut(accepted.text);
        // Continues instead of asserting, so one bad row does not hide the rows after it and an
        // empty result is not dereferenced.
        if (!parsed) {
            ADD_FAILURE() << parsed.error();
            continue;
        }
        EXPECT_EQ(parsed->key, accepted.key);
        auto written = platform::shortcut_text(*parsed);
        EXPECT_EQ(written, accepted.written);
        auto again = platform::parse_shortcut(written);
        // The normal spelling has to be readable itself: "Ctrl++" is written as "Ctrl+Plus", and
        // that must parse to the same shortcut again.
        EXPECT_TRUE(again && *again == *parsed) << "wieder gelesen: " << written;
    }
}

// A plus sign counts as a key only at the end of the text: "Ctrl++" is accepted above, while
// "Ctrl++K" and "+K" are refused for an empty part.
TEST(ShortcutText, RefusedTextsSayWhy) {
    // The second string is a piece of the message rather than all of it, which is why some rows
    // can stop after "außer".
    const std::pair<const char*, const char*> refused[] = {
        {"", "Kein Kürzel angegeben"},
        {"   ", "Kein Kürzel angegeben"},
        {"Ctrl+", "braucht eine Taste außer Ctrl, Shift, Alt und Meta"},
        {"Ctrl+Shift", "braucht eine Taste außer"},
        {"Ctrl+Control_L", "braucht eine Taste außer"},
        {"Alt+Caps_Lock", "braucht eine Taste außer"},
        {"Ctrl+Foo", "Unbekannte Taste im Kürzel: Foo"},
        {"Ctrl+A+B", "nur eine Taste außer Ctrl, Shift, Alt und Meta haben, nicht A und B"},
        {"Ctrl++K", "Leerer Teil im Kürzel"},
        {"+K", "Leerer Teil im Kürzel"},
    };
    for (const auto& [text, reason] : refused) {
        SCOPED_TRACE(text);
        auto parsed = platform::parse_shortcut(text);
        if (parsed) {
            ADD_FAILURE() << "angenommen als " << platform::shortcut_text(*parsed);
        } else {
            EXPECT_NE(parsed.error().find(reason), std::string::npos) << parsed.error();
        }
    }
}

// What another program gets when it grabs a combination on the root window: 0 or the X error.
int foreign_error = 0;
// Xlib's default handler ends the process on an error, so a refused grab needs this one. A handler
// gets no user data, hence the global for the result.
int note_foreign_error(Display*, XErrorEvent* event) {
    foreign_error = event->error_code;
    return 0;
}

// A connection of its own makes this a separate client to the X server, even inside the same
// process; grabs conflict only between clients. Closing the connection releases its grabs.
struct ForeignProgram {
    Display* display = XOpenDisplay(nullptr);
    ~ForeignProgram() { XCloseDisplay(display); }

    int grab(KeySym keysym, unsigned mask) {
        // Cleared first, because the handler runs only on an error and an earlier failure would
        // otherwise be reported again.
        foreign_error = 0;
        auto previous = XSetErrorHandler(note_foreign_error);
        // The mask must match exactly, so the same key with Num Lock on is a different grab from
        // the one without it.
        XGrabKey(display, XKeysymToKeycode(display, keysym), mask, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
        // XGrabKey has no reply. The sync waits until the server has dealt with it, so that an
        // error arrives while note_foreign_error is still installed.
        XSync(display, False);
        XSetErrorHandler(previous);
        return foreign_error;
    }
};

// Serves by its address: the test installs it and later checks that it is still the current
// handler.
int sentinel_handler(Display*, XErrorEvent*) { return 0; }

// Keys are typed over keyboard_ and recorded by handlers registered with shortcuts_. After typing,
// a test has to call pump or settle, which turn the default main context, before it looks at what
// was recorded.
class Shortcuts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Scroll Lock has no modifier bit on a bare server; give it one so its lock counts too.
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "keine X-Anzeige";
        XModifierKeymap* map = XGetModifierMapping(display);
        // The insertion may return a different map from the one passed in, so the result replaces
        // the old pointer.
        map = XInsertModifiermapEntry(map, XKeysymToKeycode(display, XK_Scroll_Lock), Mod3MapIndex);
        // The modifier map belongs to the server, not to this connection, so the change is seen by
        // the other clients too.
        XSetModifierMapping(display, map);
        XFreeModifiermap(map);
        XCloseDisplay(display);
    }

    void SetUp() override {
        ASSERT_NE(keyboard_, nullptr);
        int event_base, error_base, major, minor;
        ASSERT_TRUE(XTestQueryExtension(keyboard_, &event_base, &error_base, &major, &minor));
        auto made = platform::make_global_shortcuts();
        ASSERT_TRUE(made) << made.error();
        shortcuts_ = std::move(*made);
    }
    // The order matters: the grabs go before the lock keys are tapped, and keyboard_ closes last
    // because set_locks types through it. Locks are server state and would otherwise carry over
    // into the next test.
    void TearDown() override {
        shortcuts_.reset();
        set_locks(0);
        XCloseDisplay(keyboard_);
    }

    // A function that returns a value cannot use ASSERT, so a failed parse is noted and an empty
    // Shortcut returned.
    static platform::Shortcut parsed(const char* text) {
        auto shortcut = platform::parse_shortcut(text);
        EXPECT_TRUE(shortcut) << shortcut.error();
        return shortcut ? *shortcut : platform::Shortcut{};
    }
    // The handler keeps a reference to the vector, which must therefore still exist whenever the
    // handler is called.
    static platform::ShortcutHandler recorder(std::vector<KeyState>& into) {
        return [&into](KeyState state) { into.push_back(state); };
    }

    // The keysym only selects a physical key; Shift is not added for a character that needs it.
    // The sync makes the server take each event before the next step.
    void key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(keyboard_, XKeysymToKeycode(keyboard_, keysym), down, CurrentTime);
        XSync(keyboard_, False);
    }
    // Presses the keys in order and lets them go in reverse order.
    void tap(std::initializer_list<KeySym> keys) {
        for (KeySym keysym : keys) key(keysym, true);
        // For Ctrl, Alt, K the letter goes up first, while both modifiers are still down.
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) key(*it, false);
    }

    // Runs the main loop until the condition holds or the time is up.
    template <class Condition>
    bool pump(Condition condition, std::chrono::milliseconds limit = 3000ms) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            // Handles whatever is ready without blocking, so the deadline is looked at again about
            // every 5 ms.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(5ms);
        }
        // Asked once more, so a condition met in the last round counts even when the time has run
        // out.
        return condition();
    }
    // Long enough for events that should not come to arrive anyway.
    void settle() {
        // The condition never holds, which makes pump use its full 300 ms.
        pump([] { return false; }, 300ms);
    }

    // Asks the server for locked modifiers only; a Ctrl key merely held down does not appear here.
    unsigned locked_mods() {
        XkbStateRec state{};
        XkbGetState(keyboard_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    void set_locks(unsigned wanted) {
        // Mod3 for Scroll Lock holds because SetUpTestSuite put it there.
        const std::pair<KeySym, unsigned> locks[] = {
            {XK_Num_Lock, Mod2Mask}, {XK_Caps_Lock, LockMask}, {XK_Scroll_Lock, Mod3Mask}};
        for (auto [keysym, mask] : locks) {
            // Lock keys toggle, so only those in the wrong state are tapped. With Num Lock on and
            // LockMask wanted, Num Lock is tapped off, Caps Lock on, and Scroll Lock left alone.
            if ((locked_mods() & mask) != (wanted & mask)) tap({keysym});
        }
    }

    Display* keyboard_ = XOpenDisplay(nullptr);
    std::unique_ptr<platform::GlobalShortcuts> shortcuts_;
};

TEST_F(Shortcuts, PressAndReleaseArriveWhateverLockIsOn) {
    std::vector<KeyState> got;
    // Registered once, before any lock changes: this single registration has to serve all the lock
    // states below.
    ASSERT_TRUE(shortcuts_->register_shortcut(parsed("Ctrl+Alt+K"), recorder(got)));
    const std::vector<KeyState> press_release = {KeyState::Gedrueckt, KeyState::Losgelassen};

    const std::pair<const char*, unsigned> cases[] = {
        {"keine", 0},
        {"Num", Mod2Mask},
        {"Caps", LockMask},
        {"Scroll", Mod3Mask},
        {"Num+Caps+Scroll", Mod2Mask | LockMask | Mod3Mask},
    };
    for (auto [name, locks] : cases) {
        SCOPED_TRACE(std::string("Feststelltasten: ") + name);
        set_locks(locks);
        // Without this check a lock key that had no effect would let its case pass untested.
        ASSERT_EQ(locked_mods() & (Mod2Mask | LockMask | Mod3Mask), locks);

        got.clear();
        tap({XK_Control_L, XK_Alt_L, XK_k});
        EXPECT_TRUE(pump([&] { return got.size() >= 2; }));
        EXPECT_EQ(got, press_release);

        // Modifiers let go before the key: the release still belongs to the shortcut.
        got.clear();
        key(XK_Control_L, true);
        key(XK_Alt_L, true);
        key(XK_k, true);
        key(XK_Control_L, false);
        key(XK_Alt_L, false);
        key(XK_k, false);
        EXPECT_TRUE(pump([&] { return got.size() >= 2; }));
        EXPECT_EQ(got, press_release);

        // Fewer or more modifiers make another combination.
        got.clear();
        tap({XK_Control_L, XK_k});
        tap({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k});
        tap({XK_Alt_L, XK_k});
        settle();
        EXPECT_TRUE(got.empty());
    }
}

TEST_F(Shortcuts, HeldKeyRepeatsAsPressesWithoutRelease) {
    // The server's own auto-repeat, sooner and faster than its default, restored afterwards.
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(keyboard_, XkbUseCoreKbd, &delay, &interval));
    // After 100 ms the key repeats every 20 ms, so the fifth press is due at about 160 ms, well
    // within pump's limit.
    XkbSetAutoRepeatRate(keyboard_, XkbUseCoreKbd, 100, 20);
    XSync(keyboard_, False);

    std::vector<KeyState> got;
    ASSERT_TRUE(shortcuts_->register_shortcut(parsed("Ctrl+Shift+R"), recorder(got)));
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(XK_r, true);
    EXPECT_TRUE(pump([&] { return got.size() >= 5; }));
    key(XK_r, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
    EXPECT_TRUE(pump([&] { return !got.empty() && got.back() == KeyState::Losgelassen; }));
    // Put back ahead of the ASSERT below, which would leave the function on failure.
    XkbSetAutoRepeatRate(keyboard_, XkbUseCoreKbd, delay, interval);
    XSync(keyboard_, False);

    ASSERT_GE(got.size(), 5u);
    // X's ordinary auto-repeat sends a release before each repeated press; one recorded release
    // shows that those do not reach the handler.
    EXPECT_EQ(std::count(got.begin(), got.end(), KeyState::Losgelassen), 1);
    EXPECT_EQ(got.back(), KeyState::Losgelassen);
}

TEST_F(Shortcuts, CombinationHeldByAnotherProgramIsRefusedAlone) {
    ForeignProgram other;
    ASSERT_EQ(other.grab(XK_g, ControlMask | Mod1Mask), 0);
    // Only the variant with Num Lock on: the plain grab would succeed first and must be undone.
    ASSERT_EQ(other.grab(XK_j, ControlMask | Mod1Mask | Mod2Mask), 0);

    // Whoever handled X errors before must handle them afterwards.
    auto before = XSetErrorHandler(sentinel_handler);
    std::vector<KeyState> got_g, got_j, got_h;
    auto g = shortcuts_->register_shortcut(parsed("Ctrl+Alt+G"), recorder(got_g));
    auto j = shortcuts_->register_shortcut(parsed("Ctrl+Alt+J"), recorder(got_j));
    auto h = shortcuts_->register_shortcut(parsed("Ctrl+Alt+H"), recorder(got_h));
    auto again = shortcuts_->register_shortcut(parsed("Ctrl+Alt+H"), recorder(got_h));
    // XSetErrorHandler returns the handler it replaces, so this call both restores the earlier one
    // and shows that the registrations left the sentinel in place.
    EXPECT_EQ(XSetErrorHandler(before), &sentinel_handler);

    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), kTaken);
    ASSERT_FALSE(j);
    EXPECT_EQ(j.error(), kTaken);
    EXPECT_TRUE(h) << h.error();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Kürzel ist bereits registriert");

    ForeignProgram third;
    EXPECT_EQ(third.grab(XK_j, ControlMask | Mod1Mask), 0) << "halbe Registrierung blieb stehen";

    tap({XK_Control_L, XK_Alt_L, XK_h});
    EXPECT_TRUE(pump([&] { return got_h.size() >= 2; }));
    // Exactly one pair: the refused second registration used the same vector and must neither add
    // events nor disturb the first.
    EXPECT_EQ(got_h, (std::vector<KeyState>{KeyState::Gedrueckt, KeyState::Losgelassen}));
}

TEST_F(Shortcuts, UnregisterAllGivesTheKeysBack) {
    std::vector<KeyState> got;
    ASSERT_TRUE(shortcuts_->register_shortcut(parsed("Ctrl+Alt+U"), recorder(got)));
    ASSERT_TRUE(shortcuts_->register_shortcut(parsed("Shift+F5"), recorder(got)));
    auto released = shortcuts_->unregister_all();
    ASSERT_TRUE(released) << released.error();
    {
        // The scope ends this client's grabs before the taps and the new registration below, which
        // they would otherwise block.
        ForeignProgram other;
        EXPECT_EQ(other.grab(XK_u, ControlMask | Mod1Mask), 0);
        // The variants for the lock keys must be given back too, not just the plain combination.
        EXPECT_EQ(other.grab(XK_u, ControlMask | Mod1Mask | Mod2Mask | LockMask), 0);
        EXPECT_EQ(other.grab(XK_F5, ShiftMask), 0);
    }
    tap({XK_Control_L, XK_Alt_L, XK_u});
    tap({XK_Shift_L, XK_F5});
    settle();
    EXPECT_TRUE(got.empty());

    // Registering anew works, and the object's end gives the keys back as well.
    ASSERT_TRUE(shortcuts_->register_shortcut(parsed("Ctrl+Alt+U"), recorder(got)));
    tap({XK_Control_L, XK_Alt_L, XK_u});
    EXPECT_TRUE(pump([&] { return got.size() >= 2; }));
    shortcuts_.reset();
    ForeignProgram other;
    EXPECT_EQ(other.grab(XK_u, ControlMask | Mod1Mask), 0);
}

// A layout lists a letter under its legacy keysym (Cyrillic_zhe) or its Unicode one (U+0142);
// the shortcut's letter is found either way.
TEST_F(Shortcuts, LettersOfAnyScriptAreFoundWhateverKeysymTheLayoutUses) {
    KeymapChange keymap;
    const KeyCode legacy = keymap.unused_key(0), unicode = keymap.unused_key(1);
    ASSERT_NE(legacy, 0);
    ASSERT_NE(unicode, 0);
    keymap.set(legacy, {XK_Cyrillic_zhe, XK_Cyrillic_ZHE});
    // Unshifted letter first, shifted second. The parser gives XK_lstroke for this letter, as the
    // table above shows, so registration has to match it to the Unicode keysym.
    keymap.set(unicode, {0x1000142 /* ł */, 0x1000141 /* Ł */});
    // Gives news of the changed keymap time to be handled before anything is registered.
    settle();

    const std::pair<const char*, KeyCode> letters[] = {{"Ctrl+Ж", legacy}, {"Ctrl+Ł", unicode}};
    for (auto [text, code] : letters) {
        SCOPED_TRACE(text);
        std::vector<KeyState> got;
        auto registered = shortcuts_->register_shortcut(parsed(text), recorder(got));
        ASSERT_TRUE(registered) << registered.error();
        key(XK_Control_L, true);
        // Sent by keycode, so the test does not lean on Xlib's own lookup from keysym to key.
        XTestFakeKeyEvent(keyboard_, code, True, CurrentTime);
        XTestFakeKeyEvent(keyboard_, code, False, CurrentTime);
        key(XK_Control_L, false);
        EXPECT_TRUE(pump([&] { return got.size() >= 2; }));
        EXPECT_EQ(got, (std::vector<KeyState>{KeyState::Gedrueckt, KeyState::Losgelassen}));
    }
}

}  // namespace
