// What a key event of the recording shortcut decides, as a sequence of events per case; and
// which shortcuts may be grabbed at all.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diktat/kuerzel.hpp"

namespace {

using kuerzel::Entscheidung;
using kuerzel::Modus;
using platform::KeyState;

// Whether a recording runs is an input here and is not derived from earlier decisions. A new
// sequence has to keep it consistent by hand: after Starten the next event says true, after a stop
// it says false.
struct Ereignis {
    KeyState zustand;
    std::uint64_t zeit_ms;
    bool aufnahme_laeuft;
    Entscheidung erwartet;
};

// The events of one sequence build on each other, so their order matters and a case cannot be
// split without changing its meaning.
struct Fall {
    const char* name;
    Modus modus;
    bool diktiermodus;
    std::vector<Ereignis> folge;
};

constexpr auto Ab = KeyState::Gedrueckt;
constexpr auto Auf = KeyState::Losgelassen;

TEST(Hauptkuerzel, DecidesPerKeyEvent) {
    // The hold time is release minus press: 1299 - 1000 = 299 keeps recording, 1300 - 1000 = 300
    // stops. In the clock case, 100 - 5000 in unsigned 64-bit arithmetic would wrap to a huge
    // number and look like a long hold, yet the expected answer is Nichts.
    const Fall faelle[] = {
        {"hold: release after 299 ms keeps recording, the next press stops", Modus::Halten, true,
         {{Ab, 1000, false, Entscheidung::Starten},
          {Auf, 1299, true, Entscheidung::Nichts},
          {Ab, 5000, true, Entscheidung::StoppenUndTranskribieren},
          {Auf, 5100, false, Entscheidung::Nichts}}},
        {"hold: release after exactly 300 ms stops", Modus::Halten, true,
         {{Ab, 1000, false, Entscheidung::Starten}, {Auf, 1300, true, Entscheidung::StoppenUndTranskribieren}}},
        {"auto-repeat: only the first press counts", Modus::Halten, true,
         {{Ab, 1000, false, Entscheidung::Starten},
          {Ab, 1500, true, Entscheidung::Nichts},
          {Ab, 1530, true, Entscheidung::Nichts},
          {Auf, 2000, true, Entscheidung::StoppenUndTranskribieren}}},
        {"toggle: each press alternates, releases do nothing", Modus::Umschalten, true,
         {{Ab, 1000, false, Entscheidung::Starten},
          {Auf, 2000, true, Entscheidung::Nichts},
          {Ab, 3000, true, Entscheidung::StoppenUndTranskribieren},
          {Auf, 4000, false, Entscheidung::Nichts}}},
        {"dictation mode off and idle: the main window comes", Modus::Umschalten, false,
         {{Ab, 1000, false, Entscheidung::FensterHolen}, {Auf, 1100, false, Entscheidung::Nichts}}},
        {"a recording started from the window stops on a press in hold mode", Modus::Halten, false,
         {{Ab, 1000, true, Entscheidung::StoppenUndTranskribieren}, {Auf, 1050, false, Entscheidung::Nichts}}},
        {"a clock before the press counts as no hold", Modus::Halten, true,
         {{Ab, 5000, false, Entscheidung::Starten}, {Auf, 100, true, Entscheidung::Nichts}}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // One memory serves all events of a case, and each case starts with a fresh one. It has to
        // carry whether the key is still down: a press during a recording stops it in the first
        // case but does nothing in the auto-repeat case, where no release came before.
        kuerzel::Gedaechtnis g;
        g.modus = fall.modus;
        int schritt = 0;
        for (const auto& e : fall.folge) {
            const auto urteil = kuerzel::entscheiden(g, e.zustand, e.aufnahme_laeuft, fall.diktiermodus, e.zeit_ms);
            // Comparing the names instead of the enum values makes a failure readable. The event
            // number counts from 0.
            EXPECT_EQ(kuerzel::name(urteil.entscheidung), kuerzel::name(e.erwartet)) << "event " << schritt;
            ++schritt;
        }
    }
}

// Grabbed alone, a key that types, edits or moves the cursor would fire on every keystroke.
TEST(Kuerzelregel, KeysThatTypeNeedCtrlAltOrMeta) {
    // Shift by itself does not lift the refusal, as Shift+A shows, but it does no harm beside Alt
    // or Ctrl. Function and media keys, PrintScreen, Pause and ContextMenu pass without a
    // modifier.
    const std::pair<const char*, bool> faelle[] = {
        {"A", false},           {"Shift+A", false},        {"Ж", false},
        {"1", false},           {"Space", false},          {"Shift+Space", false},
        {"Enter", false},       {"Tab", false},            {"Escape", false},
        {"Backspace", false},   {"ArrowUp", false},        {"Shift+PageDown", false},
        {"Insert", false},      {"Ctrl+A", true},          {"Alt+Space", true},
        {"Meta+A", true},       {"Shift+Alt+A", true},     {"Ctrl+Shift+Space", true},
        {"F9", true},           {"Shift+F24", true},       {"AudioVolumeMute", true},
        {"MediaPlayPause", true}, {"PrintScreen", true},   {"Pause", true},
        {"ContextMenu", true},
    };
    for (const auto& [text, erlaubt] : faelle) {
        SCOPED_TRACE(text);
        const auto kuerzel = platform::parse_shortcut(text);
        // Even the refused shortcuts must parse, so a refusal below comes from the rule and not
        // from the parser.
        ASSERT_TRUE(kuerzel) << kuerzel.error();
        // The local variable shares its name with the namespace. This compiles because a name
        // before :: is looked up only among namespaces, types and templates.
        const auto grund = kuerzel::ablehnungsgrund(*kuerzel);
        // An empty result means the shortcut is allowed; otherwise it holds the reason.
        EXPECT_EQ(!grund, erlaubt) << grund.value_or("");
        if (grund) {
            // The reason must quote the shortcut as shortcut_text writes it, so the check does not
            // depend on the spelling in the table.
            EXPECT_NE(grund->find("„" + platform::shortcut_text(*kuerzel) + "“"), std::string::npos) << *grund;
            EXPECT_NE(grund->find("Ctrl, Alt oder Meta"), std::string::npos) << *grund;
        }
    }
}

}  // namespace
