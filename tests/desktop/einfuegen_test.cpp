// A dictation's text arriving in another program: the focus goes back to it, Ctrl+V is typed
// there, and the user's clipboard text comes back afterwards.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/log.hpp"
#include "core_fixture.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"
#include "textfenster.hpp"
#include "x_probe.hpp"

extern char** environ;

namespace {

using desktop_test::json;
using desktop_test::pump_until;
using desktop_test::read_file;
using desktop_test::session_dir;
using desktop_test::Textfenster;
using namespace std::chrono_literals;

class Einfuegen : public desktop_test::CoreTest {
protected:
    std::optional<std::string> clipboard_text() { return platform::clipboard::read_text(10, 50, 10).text; }

    // The main window comes up over the text window, as when the user looked at the dictation.
    void main_window_takes_the_focus() {
        auto config = desktop_test::stilles_hauptfenster();
        config.visible = true;
        ASSERT_TRUE(shell_->create(config));
        ASSERT_TRUE(pump_until([&] { return shell_->is_focused("main"); })) << "the main window never got the focus";
        ASSERT_TRUE(pump_until([&] { return shell_->owns(platform::foreground_window()); }))
            << "the window manager never named it active";
    }

    // The log lines written while `work` runs.
    template <class Work>
    static std::string console_of(Work work) {
        std::FILE* file = std::tmpfile();
        app::log::set_console_stream(file);
        work();
        app::log::set_console_stream(stdout);
        std::rewind(file);
        std::string lines;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) lines.append(buffer, n);
        std::fclose(file);
        return lines;
    }

    // The log lines written while it lives, also from other threads, readable at any time.
    class Mitschrift {
    public:
        Mitschrift() : file_(std::tmpfile()) { app::log::set_console_stream(file_); }
        ~Mitschrift() {
            app::log::set_console_stream(stdout);
            std::fclose(file_);
        }
        Mitschrift(const Mitschrift&) = delete;
        Mitschrift& operator=(const Mitschrift&) = delete;
        std::string text() const {
            std::string lines;
            char buffer[4096];
            off_t at = 0;
            for (ssize_t n; (n = pread(fileno(file_), buffer, sizeof buffer, at)) > 0; at += n) lines.append(buffer, n);
            return lines;
        }
        bool has(const std::string& line) const { return text().find(line) != std::string::npos; }

    private:
        std::FILE* file_;
    };

    // What a dictation does before the text is inserted.
    void dictate(const std::string& text) {
        ASSERT_TRUE(invoke("save_foreground_window").ok);
        ASSERT_TRUE(invoke("zwischenablage_sichern").ok);
        platform::clipboard::write_text(text);
    }
};

TEST_F(Einfuegen, TextArrivesInTheSavedWindowAndTheUsersTextComesBack) {
    Textfenster ziel("Ziel", {"--clipboard", "vom Nutzer kopiert"});
    ASSERT_NE(ziel.window(), 0u);
    dictate("Hallo Welt");
    main_window_takes_the_focus();

    auto result = invoke("text_einfuegen", {{"wiederherstellen", true}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":true,"gesperrtDurch":null,"gelesen":true})");
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "Hallo Welt"; }, 3s)) << "arrived: '" << ziel.text() << "'";
    EXPECT_EQ(platform::foreground_window(), ziel.window());
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "vom Nutzer kopiert");
    EXPECT_FALSE(shell_->is_visible("main")) << "the calling window hides unless told otherwise";
}

TEST_F(Einfuegen, BlocklistStopsThePasteAndNamesTheEntry) {
    Textfenster ziel("Gesperrt");
    dictate("geheim");
    main_window_takes_the_focus();

    // The test window's program is "textfenster"; spaces, a trailing comma and a Windows path count.
    auto result = invoke("text_einfuegen", {{"wiederherstellen", true},
                                            {"verstecken", false},
                                            {"sperrliste", " keepass ,  C:\\Tools\\TextFenster.EXE , "}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":false,"gesperrtDurch":"C:\\Tools\\TextFenster.EXE","gelesen":false})");
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(ziel.text(), "");
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "geheim") << "a blocked paste leaves the text to paste by hand";
    EXPECT_TRUE(shell_->is_visible("main"));
}

// Something the target copies right after its paste is the user's newer wish: it stays.
TEST_F(Einfuegen, ClipboardChangedMeanwhileIsLeftAlone) {
    Textfenster ziel("Kopierer", {"--clipboard", "alt", "--copy-on-change", "neu kopiert"});
    dictate("Diktat");
    ASSERT_TRUE(invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}).ok);
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "Diktat"; }, 3s)) << ziel.text();
    EXPECT_TRUE(pump_until([&] { return clipboard_text().value_or("<leer>") == "neu kopiert"; }, 3s))
        << clipboard_text().value_or("<leer>");
}

// When the calling window cannot be hidden, the text goes in nonetheless and the error follows.
TEST_F(Einfuegen, FailedHideIsReportedAfterThePaste) {
    Textfenster ziel("Ohne Hauptfenster");
    dictate("trotzdem da");
    auto result = invoke("text_einfuegen");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("Failed to hide: ", 0), 0u) << result.error;
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "trotzdem da"; }, 3s)) << ziel.text();
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "trotzdem da") << "without wiederherstellen the text stays";
}

// The program's own window in front is never where the text goes: saving then keeps no window,
// and the text goes to the one in front once the calling window has hidden; while the calling
// window stays in front nothing is typed and the text waits on the clipboard.
TEST_F(Einfuegen, OwnWindowIsNeverTheTarget) {
    Textfenster ziel("Hinter dem Panel");
    platform::clipboard::write_text("Notiz");
    main_window_takes_the_focus();
    const auto lines = console_of([&] { ASSERT_TRUE(invoke("save_foreground_window").ok); });
    EXPECT_NE(lines.find("[DICTATION] Eigenes Fenster im Vordergrund, kein Zielfenster gesichert"), std::string::npos)
        << lines;
    ASSERT_TRUE(invoke("zwischenablage_sichern").ok);
    platform::clipboard::write_text("bleibt liegen");

    auto result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":false,"gesperrtDurch":null,"gelesen":false})");
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "bleibt liegen");
    EXPECT_TRUE(shell_->is_visible("main"));

    ASSERT_TRUE(invoke("zwischenablage_sichern").ok);
    platform::clipboard::write_text("Diktat aus dem Panel");
    result = invoke("text_einfuegen", {{"wiederherstellen", true}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":true,"gesperrtDurch":null,"gelesen":true})");
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "Diktat aus dem Panel"; }, 3s)) << ziel.text();
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "bleibt liegen");
    EXPECT_FALSE(shell_->is_visible("main"));
}

// What the user had on the clipboard decides what comes back after an insertion.
TEST_F(Einfuegen, SavesOnlyTextAndWaitsForASlowOwnerWithinLimits) {
    struct Fall {
        const char* was;
        std::vector<std::string> ablage;
        const char* stand;
        bool warnung;
        const char* danach;  // the clipboard after an insertion that asks for the restore
    } faelle[] = {
        // first, with the clipboard given up below
        {"nothing", {}, "war leer", false, "Diktat"},
        {"text", {"--clipboard", "Notiz"}, "mit Inhalt", false, "Notiz"},
        {"text from a busy program", {"--clipboard", "langsam", "--answer-after", "150"}, "mit Inhalt", false, "langsam"},
        {"a picture only", {"--clipboard-image", "1"}, "war leer", false, "Diktat"},
        {"a program that never answers", {"--clipboard", "haengt", "--answer-after", "3000"}, "war leer", true, "Diktat"},
    };
    // Earlier tests left this process owning the clipboard; with no owner it holds nothing.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Textfenster ziel(std::string("Ablage ") + fall.was, fall.ablage);
        const auto zeilen = console_of([&] { ASSERT_TRUE(invoke("zwischenablage_sichern").ok); });
        EXPECT_NE(zeilen.find(std::string("[CLIPBOARD] gesichert (") + fall.stand + ")"), std::string::npos) << zeilen;
        EXPECT_EQ(zeilen.find("[CLIPBOARD] konnte nach 10 Versuchen nicht geoeffnet werden") != std::string::npos,
                  fall.warnung)
            << zeilen;

        ASSERT_TRUE(invoke("save_foreground_window").ok);
        platform::clipboard::write_text("Diktat");
        ASSERT_TRUE(invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}).ok);
        EXPECT_EQ(clipboard_text().value_or("<leer>"), fall.danach);
    }
}

// The blocklist knows a program by its executable only when the window's process id can be
// trusted, and by its window class names in any case.
TEST_F(Einfuegen, BlocklistFindsProgramsWhateverTheirProcessIdSays) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(session_dir()) / "bin" / "keepassxc";
    fs::create_directories(copy.parent_path());
    fs::copy_file(TEXTFENSTER_BIN, copy, fs::copy_options::overwrite_existing);
    const std::string this_process = std::to_string(getpid());

    struct Fall {
        const char* was;
        std::string programm;
        bool ersetzt;  // its file replaced while it runs, as a package update does
        std::vector<std::string> optionen;
        const char* sperrliste;
        std::optional<std::string> gesperrt_durch;  // none: pasted
    } faelle[] = {
        {"replaced since it started", copy, true, {"--wm-class", "fremd"}, "keepassxc", "keepassxc"},
        {"sandboxed: its process id names another process here", TEXTFENSTER_BIN, false,
         {"--pid", this_process, "--wm-class", "keepassxc"}, "putty, KeePassXC", "KeePassXC"},
        {"another machine's window: its process id means nothing here", TEXTFENSTER_BIN, false,
         {"--pid", this_process, "--machine", "anderer-rechner"}, "desktop_tests", std::nullopt},
        {"no machine named: the process id is not trusted", TEXTFENSTER_BIN, false,
         {"--pid", this_process, "--machine", ""}, "desktop_tests", std::nullopt},
    };
    int nummer = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Textfenster ziel("Programm " + std::to_string(++nummer), fall.optionen, fall.programm);
        ASSERT_NE(ziel.window(), 0u);
        if (fall.ersetzt) {
            fs::copy_file(TEXTFENSTER_BIN, copy.string() + ".neu", fs::copy_options::overwrite_existing);
            fs::rename(copy.string() + ".neu", copy);
        }
        dictate("geheim " + std::to_string(nummer));
        auto result = invoke("text_einfuegen", {{"verstecken", false}, {"sperrliste", fall.sperrliste}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.value["eingefuegt"], !fall.gesperrt_durch) << result.value.dump();
        EXPECT_EQ(result.value["gesperrtDurch"],
                  fall.gesperrt_durch ? json(*fall.gesperrt_durch) : json(nullptr));
        if (!fall.gesperrt_durch) {
            EXPECT_TRUE(pump_until([&] { return ziel.text() == "geheim " + std::to_string(nummer); }, 3s)) << ziel.text();
        }
    }
}

// The restore puts the user's text back only over what this insertion pasted.
TEST_F(Einfuegen, RestoreComparesWithThisInsertionsText) {
    {
        SCOPED_TRACE("this program copies another text before the target reads");
        Textfenster ziel("Dazwischen", {"spaet", "250"}, LESER_BIN);
        platform::clipboard::write_text("Notiz");
        dictate("Diktat");
        g_timeout_add(100, [](gpointer) -> gboolean {
            platform::clipboard::write_text("gleich danach kopiert");
            return G_SOURCE_REMOVE;
        }, nullptr);
        const auto lines = console_of([&] {
            ASSERT_TRUE(invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}).ok);
        });
        EXPECT_NE(lines.find("[CLIPBOARD] inzwischen anderweitig belegt, bleibt unveraendert"), std::string::npos) << lines;
        EXPECT_EQ(clipboard_text().value_or("<leer>"), "gleich danach kopiert");
    }
    {
        SCOPED_TRACE("the text to insert was put there by another program");
        Textfenster vorher("Vorher", {"--clipboard", "Notiz"});
        ASSERT_TRUE(invoke("zwischenablage_sichern").ok);
        Textfenster ziel("Von anderswo", {"--clipboard", "von anderswo"});
        ASSERT_TRUE(invoke("save_foreground_window").ok);
        ASSERT_TRUE(invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}).ok);
        EXPECT_TRUE(pump_until([&] { return ziel.text() == "von anderswo"; }, 3s)) << ziel.text();
        EXPECT_EQ(clipboard_text().value_or("<leer>"), "Notiz");
    }
    {
        SCOPED_TRACE("an empty text was inserted");
        Textfenster ziel("Leer", {"--clipboard", "Notiz"});
        dictate("");
        ASSERT_TRUE(invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}}).ok);
        EXPECT_EQ(clipboard_text().value_or("<leer>"), "Notiz");
    }
}

// Ctrl+V is typed with whichever key carries "v"; without one nothing counts as pasted, Ctrl is
// not left held, and the dictated text stays on the clipboard instead of the old one coming back.
TEST_F(Einfuegen, FindsTheVKeyOnAnyLayoutAndSaysWhenThereIsNone) {
    KeymapChange keymap;
    const KeyCode v_key = keymap.key_of(XK_v);
    const KeyCode spare = keymap.unused_key();
    ASSERT_NE(v_key, 0);
    ASSERT_NE(spare, 0);
    struct Fall {
        const char* was;
        std::vector<std::pair<KeyCode, std::vector<KeySym>>> tasten;
        bool eingefuegt;
    } faelle[] = {
        {"v on a key of its own", {{v_key, {}}, {spare, {XK_v, XK_V}}}, true},
        {"v only on the second layout", {{v_key, {XK_Cyrillic_em, XK_Cyrillic_EM, XK_v, XK_V}}}, true},
        {"no v anywhere", {{v_key, {XK_Cyrillic_em, XK_Cyrillic_EM}}}, false},
    };
    XProbe probe;
    int nummer = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        keymap.set(v_key, {XK_v, XK_V});
        keymap.set(spare, {});
        for (const auto& [code, keysyms] : fall.tasten) keymap.set(code, keysyms);
        Textfenster ziel("Belegung " + std::to_string(++nummer), {"--clipboard", "Notiz"});
        const std::string text = "Diktat " + std::to_string(nummer);
        dictate(text);
        auto result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.value["eingefuegt"], fall.eingefuegt) << result.value.dump();
        EXPECT_FALSE(probe.key_down(XK_Control_L)) << "Ctrl left held";
        if (fall.eingefuegt) {
            EXPECT_TRUE(pump_until([&] { return ziel.text() == text; }, 3s)) << ziel.text();
            EXPECT_EQ(clipboard_text().value_or("<leer>"), "Notiz");
        } else {
            pump_until([] { return false; }, 300ms);
            EXPECT_EQ(ziel.text(), "");
            EXPECT_EQ(clipboard_text().value_or("<leer>"), text) << "the text to paste by hand is gone";
        }
    }
}

// The user's text comes back only once the target has the dictation, however it reads it, also
// when it reads after the insertion has answered; a target that never reads leaves the
// dictation on the clipboard to paste by hand.
TEST_F(Einfuegen, RestoresOnlyAfterTheTargetHasReadTheText) {
    std::string gross;
    while (gross.size() < 200 * 1024) gross += "Ein langes Diktat mit Umlauten: äöü " + std::to_string(gross.size()) + "\n";
    struct Fall {
        const char* was;
        std::vector<std::string> modus;
        std::string text;
        bool liest;
        bool vor_der_antwort;  // read before the insertion answers
    } faelle[] = {
        {"reads at once", {"sofort"}, "Diktat sofort", true, true},
        // Well inside the insertion's 300 ms wait, so that a busy machine cannot push them past it.
        {"reads 100 ms late", {"spaet", "100"}, "Diktat spaet", true, true},
        {"asks for the formats first and for the text later", {"targets-zuerst", "100"}, "Diktat danach", true, true},
        {"reads a large text in pieces", {"sofort"}, gross, true, true},
        {"reads 500 ms late, after the answer", {"spaet", "500"}, "Diktat sehr spaet", true, false},
        {"never reads", {"nie"}, "Diktat ungelesen", false, false},
    };
    int nummer = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Textfenster ziel("Leser " + std::to_string(++nummer), fall.modus, LESER_BIN);
        ASSERT_NE(ziel.window(), 0u);
        platform::clipboard::write_text("Notiz");
        dictate(fall.text);
        app::CommandResult result = app::CommandResult::failure("");
        const auto lines = console_of([&] {
            result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
        });
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.value["eingefuegt"], true) << result.value.dump();
        EXPECT_EQ(result.value["gelesen"], fall.vor_der_antwort) << result.value.dump();
        const bool ungelesen = lines.find("[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage") !=
                               std::string::npos;
        EXPECT_EQ(ungelesen, !fall.vor_der_antwort) << lines;
        if (fall.liest) {
            // Had the old text come back first, the target would have pasted that.
            EXPECT_TRUE(pump_until([&] { return ziel.text() == fall.text; }, 3s)) << ziel.text().substr(0, 80);
            EXPECT_TRUE(pump_until([&] { return clipboard_text().value_or("<leer>") == "Notiz"; }, 3s))
                << clipboard_text().value_or("<leer>").substr(0, 80);
        } else {
            EXPECT_EQ(clipboard_text().value_or("<leer>"), fall.text);
            EXPECT_EQ(ziel.text(), "");
        }
    }
}

// A clipboard manager asks for every new clipboard text; its asking is not the paste.
TEST_F(Einfuegen, AClipboardManagerIsNotTheTarget) {
    // The manager sees a new clipboard by its owner's window: this process's toolkit owns it
    // next, then the insertion.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    Textfenster verwalter("Verwalter", {"verwalter"}, LESER_BIN);
    Textfenster ziel("Liest nie", {"nie"}, LESER_BIN);
    platform::clipboard::write_text("Notiz");
    ASSERT_TRUE(pump_until([&] { return verwalter.text().find("Notiz\n") != std::string::npos; }, 3s));
    dictate("Diktat fuer alle");
    app::CommandResult result = app::CommandResult::failure("");
    const auto lines = console_of([&] {
        result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
    });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(pump_until([&] { return verwalter.text().find("Diktat fuer alle\n") != std::string::npos; }, 3s))
        << "the manager never asked: " << verwalter.text();
    EXPECT_NE(lines.find("[CLIPBOARD] Ziel hat nicht gelesen, Text bleibt in der Zwischenablage"), std::string::npos)
        << lines;
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "Diktat fuer alle");
}

// A display that cannot simulate keys (no XTEST): nothing counts as pasted.
class OhneXtest : public Einfuegen {};

TEST_F(OhneXtest, NothingIsTypedAndTheTextStaysOnTheClipboard) {
    Textfenster ziel("Ziel", {"--clipboard", "vom Nutzer kopiert"});
    dictate("Diktat");
    main_window_takes_the_focus();
    app::CommandResult result = app::CommandResult::failure("");
    const auto lines = console_of([&] { result = invoke("text_einfuegen", {{"wiederherstellen", true}}); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":false,"gesperrtDurch":null,"gelesen":false})");
    EXPECT_NE(lines.find("[CMD] Strg+V konnte nicht getippt werden"), std::string::npos) << lines;
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(ziel.text(), "");
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "Diktat");
    EXPECT_TRUE(shell_->is_visible("main")) << "nothing pasted: the calling window comes back";
}

// The user's text given back after a paste goes to a clipboard manager, which serves it from
// then on, so this program no longer holds it; a manager that says it saved the text but never
// takes the clipboard over leaves it served here. Either way the user can paste it later.
// (Without a manager the text stays served here: the other tests.)
TEST_F(Einfuegen, TheUsersTextGoesToAClipboardManagerAndStaysPasteable) {
    struct Fall {
        const char* was;
        const char* modus;
        const char* zeile;
        bool uebernimmt;
    } faelle[] = {
        {"the manager takes the clipboard as it saves", "verwahrer",
         "[CLIPBOARD] zurueckgelegter Text an die Zwischenablage-Verwaltung uebergeben", true},
        {"the manager takes the clipboard once it is let go", "verwahrer-spaet",
         "[CLIPBOARD] zurueckgelegter Text an die Zwischenablage-Verwaltung uebergeben", true},
        {"the manager never takes it", "verwahrer-vergesslich",
         "[CLIPBOARD] Zwischenablage-Verwaltung hat nicht uebernommen, der Text bleibt hier bereit", false},
    };
    int nummer = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        ++nummer;
        Textfenster verwahrer("Verwahrer " + std::to_string(nummer), {fall.modus}, LESER_BIN);
        Textfenster ziel("Leser " + std::to_string(nummer), {"sofort"}, LESER_BIN);
        ASSERT_NE(ziel.window(), 0u);
        const std::string notiz = "Notiz " + std::to_string(nummer);
        const std::string diktat = "Diktat " + std::to_string(nummer);
        platform::clipboard::write_text(notiz);
        dictate(diktat);
        Mitschrift log;
        auto result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(pump_until([&] { return ziel.text() == diktat; }, 3s)) << ziel.text();
        EXPECT_TRUE(pump_until([&] { return log.has(fall.zeile); }, 15s)) << log.text();
        // The manager's last save is the user's text, after the stores of the toolkit's own copies.
        const std::string zuletzt = "gesichert: " + notiz + "\n" + (fall.uebernimmt ? "uebernommen: " + notiz + "\n" : "");
        EXPECT_TRUE(pump_until([&] { return verwahrer.text().ends_with(zuletzt); }, 5s)) << verwahrer.text();
        EXPECT_TRUE(pump_until([&] { return clipboard_text().value_or("<leer>") == notiz; }, 5s))
            << clipboard_text().value_or("<leer>");
    }
}

// A requestor that starts a text in pieces and never takes a piece (dead, or asking only to
// make this program hold copies) is given up, and no more than a few are served at once.
TEST_F(Einfuegen, StalledTransfersInPiecesAreGivenUp) {
    std::string gross;
    while (gross.size() < 200 * 1024) gross += "Ein langes Diktat " + std::to_string(gross.size()) + "\n";
    Textfenster ziel("Stockt", {"stockt", "12"}, LESER_BIN);
    ASSERT_NE(ziel.window(), 0u);
    dictate(gross);
    Mitschrift log;
    auto result = invoke("text_einfuegen", {{"verstecken", false}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "12"; }, 5s)) << "answers: " << ziel.text();
    EXPECT_TRUE(log.has("[CLIPBOARD] Zu viele stueckweise Uebergaben, die aelteste an 0x")) << log.text();
    EXPECT_TRUE(pump_until([&] { return log.has(" nach 5 s ohne Abruf abgebrochen"); }, 30s)) << log.text();
    // The text itself is still served to whoever reads it whole.
    EXPECT_TRUE(pump_until([&] { return clipboard_text().value_or("<leer>") == gross; }, 10s));
}

}  // namespace
