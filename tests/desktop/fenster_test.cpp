// The window commands with the real GTK shell under a window manager, and the desktop's real
// default-program lookup (GIO) pointed at recording programs through private XDG folders.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "artefakte.hpp"
#include "core_fixture.hpp"
#include "fenster/fenster.hpp"
#include "platform/single_instance.hpp"
#include "x_probe.hpp"

namespace {

namespace fs = std::filesystem;
using desktop_test::json;
using desktop_test::pump_until;
using namespace std::chrono_literals;

// The environment variable must be set before the first call, because a path cannot be built from
// a null pointer.
fs::path session_dir() { return std::getenv("WORTFANG_SESSION_DIR"); }
// This path and the one below are written into the Exec lines of the recording programs and read
// back by the tests, so both sides must go through these functions.
fs::path opened_urls() { return session_dir() / "browser.txt"; }
fs::path opened_folders() { return session_dir() / "dateimanager.txt"; }

// A file that is not there yet gives an empty list, since the first getline on an unopened stream
// fails. Tests can therefore poll it before the recording program has started.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// An existing file is replaced. The stream is a temporary, so it is flushed and closed before the
// function returns and the next reader finds the whole text.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The desktop's defaults for web addresses and folders become two programs that write down
// the argument they were started with, so GIO's own lookup and start run unchanged.
void install_recording_defaults() {
    const fs::path script = session_dir() / "aufzeichnen.sh";
    // The script's first argument is the output file. After the shift, printf writes each
    // remaining argument on a line of its own, so an address with a space stays on one line only
    // if it arrived as a single argument. Appending lets several starts collect in one file.
    write_file(script, "#!/bin/sh\nout=$1\nshift\nprintf '%s\\n' \"$@\" >> \"$out\"\n");
    // The Exec line starts the script by its path, which needs the execute bit that a newly
    // written file lacks.
    fs::permissions(script, fs::perms::owner_all);
    const fs::path applications = fs::path(g_get_user_data_dir()) / "applications";
    // Writes one desktop entry whose Exec line reads: script, output file, field code. GIO
    // replaces the code with what is being opened. Script and output path go in unquoted, so the
    // session folder's path must hold no spaces.
    auto entry = [&](const std::string& name, const fs::path& out, const std::string& code, const std::string& type) {
        write_file(applications / name, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                                            script.string() + " " + out.string() + " " + code +
                                            "\nMimeType=" + type + ";\nNoDisplay=true\n");
    };
    // %u passes on the address as a URL, while %f passes a local path. That is why the folder test
    // can compare with a plain path and not a file URI.
    entry("wortfang-test-browser.desktop", opened_urls(), "%u", "x-scheme-handler/https");
    entry("wortfang-test-ordner.desktop", opened_folders(), "%f", "inode/directory");
    // The names on the right must match the entry files written above, because this list is what
    // turns them into the defaults for the two types.
    write_file(fs::path(g_get_user_config_dir()) / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=wortfang-test-browser.desktop\n"
               "inode/directory=wortfang-test-ordner.desktop\n");
}

// The settings window reports whenever its shown area (the marked sidebar entry) or its
// highlighted card changes.
constexpr const char* kProbe = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label !== 'settings') return;
  let last = '';
  setInterval(() => {
    const now = JSON.stringify({
      label: w.label,
      bereich: document.querySelector('[aria-current="page"]')?.textContent ?? null,
      karte: document.querySelector('.karte--hervorgehoben')?.dataset.abschnitt ?? null,
    });
    if (now !== last) { last = now; w.invoke('log_voice_cmd', { message: now }); }
  }, 30);
})();
)JS";

// Drives the window commands and checks their effect from several sides: the shell's own state,
// the X server through x_, the core's events in events_ and the settings page's reports in
// reports_. The two lists fill while the main loop turns, so tests wait with pump_until instead of
// sleeping.
class Fenster : public desktop_test::CoreTest {
protected:
    // Runs once for the suite, so the recording files gather entries across its tests. Each file
    // is read by a single test, which keeps the exact comparisons there valid.
    static void SetUpTestSuite() {
        CoreTest::SetUpTestSuite();
        install_recording_defaults();
    }

    platform::gtk::ShellOptions shell_options() const override {
        auto options = CoreTest::shell_options();
        options.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
                                          "'unsafe-inline'";
        // This assignment replaces whatever scripts the base options carried.
        options.extra_scripts = {kProbe};
        return options;
    }

    void SetUp() override {
        CoreTest::SetUp();
        // The observer's first argument is dropped, so count() counts an event whatever it holds.
        // The name is copied because a string_view does not own its text.
        core_->events().observe([this](std::optional<std::string_view>, std::string_view event, const json& payload) {
            events_.emplace_back(std::string(event), payload);
        });
        // Receives the probe's reports. The probe sends its state as JSON text inside the
        // arguments, hence the second parse.
        core_->dispatcher().set_handler("log_voice_cmd", [this](app::CommandContext&, const json& args) {
            reports_.push_back(json::parse(args["message"].get<std::string>()));
            return app::CommandResult::success();
        });
        // A fatal failure here keeps the test body from running without a main window.
        ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    }

    // The latest report of that window that satisfies `wanted`.
    bool wait_for_report(const std::string& label, const std::function<bool(const json&)>& wanted) {
        return pump_until(
            [&] {
                // Searches from the newest report and judges the first one with that label; an
                // older match does not count. Since the probe reports changes only, the newest
                // report is the page's present state as last seen.
                for (auto it = reports_.rbegin(); it != reports_.rend(); ++it)
                    if ((*it)["label"] == label) return wanted(*it);
                return false;
            },
            20s);
    }

    // The X window of a title, once the window is on the screen.
    Window shown(const std::string& title) {
        Window found = 0;
        pump_until(
            [&] {
                // A window can be found by title before it is mapped, so its map state is checked
                // too. The result is reset to 0 on each round, and 0 is what callers get after the
                // 20 s.
                auto window = platform::find_window_by_title(title);
                found = window && x_.attributes(*window).map_state == IsViewable ? *window : 0;
                return found != 0;
            },
            20s);
        return found;
    }

    // The window manager handles activation in its own time, so one look straight after a command
    // could come too early.
    bool becomes_active(Window window) {
        return pump_until([&] { return x_.active_window() == window; }, 10s);
    }

    // Counts from the start of the test, as each test gets a new fixture object. Later
    // expectations in a test therefore include its earlier events.
    long count(const std::string& event) const {
        return std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.first == event; });
    }

    // Sends a command as if it came from the page in that window and turns the loop until the
    // reply is there. Without a reply the test is marked as failed, and the caller gets a failure
    // result it can still inspect.
    app::CommandResult invoke_from(const std::string& window, const std::string& name, json args = json::object()) {
        std::optional<app::CommandResult> result;
        core_->dispatcher().invoke(name, std::move(args), window, [&](app::CommandResult r) { result = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return result.has_value(); }, 20s)) << name;
        return result.value_or(app::CommandResult::failure("keine Antwort"));
    }

    // The whole screen for a person to look at, once the pages had time to paint.
    void screenshot(const std::string& name) {
        // The condition is never true, so this turns the loop for the full 500 ms. A plain sleep
        // would stop the painting it waits for.
        pump_until([] { return false; }, 500ms);
        desktop_test::bildschirm_ablegen(name);
    }

    XProbe x_;
    std::vector<std::pair<std::string, json>> events_;
    std::vector<json> reports_;
};

TEST_F(Fenster, SettingsTabReachesTheNextStartOnceAndAnOpenWindowByEvent) {
    EXPECT_EQ(invoke("close_settings_window").error, "Settings window not found");

    ASSERT_TRUE(invoke("open_settings_window", {{"tab", "hotkeys"}}).ok);
    // Must stand before anything that turns the loop again: shown() below is what lets the window
    // get built.
    EXPECT_FALSE(shell_->exists("settings")) << "the command returns before the window is built";
    const Window settings = shown("Einstellungen – WortFang");
    ASSERT_NE(settings, 0u);
    // The tab name is not the area's name: "hotkeys" leads to the area "Einstellungen" with the
    // card "tastenkuerzel" highlighted, and both must hold in the same report.
    EXPECT_TRUE(wait_for_report("settings", [](const json& r) {
        return r["bereich"] == "Einstellungen" && r["karte"] == "tastenkuerzel";
    })) << json(reports_);
    // Has to follow the report above. Asking also takes the stored tab, so an earlier call could
    // take it away from the page.
    EXPECT_EQ(invoke("get_pending_settings_tab").value, nullptr) << "the view's start took it";
    EXPECT_TRUE(becomes_active(settings));
    EXPECT_TRUE(x_.has_state(settings, "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(x_.has_state(settings, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    XSizeHints hints{};
    long supplied = 0;
    // Reads the minimum size announced to the window manager. The window is maximised, so its
    // present size would say nothing about it.
    ASSERT_TRUE(XGetWMNormalHints(x_.display, settings, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 700);
    EXPECT_EQ(hints.min_height, 500);
    screenshot("einstellungen-hell");

    // Open already, behind another window: the tab goes by event and stays stored as well.
    ASSERT_TRUE(invoke("show_main_window", {{"minimized", false}}).ok);
    const Window main = shown("Voice Recorder");
    ASSERT_TRUE(becomes_active(main));
    ASSERT_TRUE(invoke("open_settings_window", {{"tab", "history"}}).ok);
    // One in total, so the first opening, which had no window to notify, sent no event.
    EXPECT_EQ(count("navigate-tab"), 1);
    EXPECT_TRUE(wait_for_report("settings", [](const json& r) { return r["bereich"] == "Daten"; })) << json(reports_);
    EXPECT_TRUE(becomes_active(settings)) << "brought to the front";
    // The pin is released on the next turns of the loop; a busy window manager shows it late.
    EXPECT_TRUE(pump_until([&] { return !x_.is_above(settings); }, 20s)) << "an ordinary window after the pulse";
    // The first call returns the stored tab and clears it, so the second finds null.
    EXPECT_EQ(invoke("get_pending_settings_tab").value, "history");
    EXPECT_EQ(invoke("get_pending_settings_tab").value, nullptr);

    ASSERT_TRUE(invoke("close_settings_window").ok);
    EXPECT_TRUE(pump_until([&] { return !shell_->exists("settings"); }));
}

TEST_F(Fenster, EachWindowKeepsTheThemeItWasGiven) {
    // Set before either window is built, so both start with the dark frame.
    ASSERT_TRUE(invoke("sync_theme", {{"theme", "dark"}}).ok);
    ASSERT_TRUE(invoke("einfuehrung_oeffnen").ok);
    ASSERT_TRUE(invoke("open_settings_window", {{"tab", nullptr}}).ok);
    const Window einfuehrung = shown("WortFang einrichten");
    const Window settings = shown("Einstellungen – WortFang");
    ASSERT_NE(einfuehrung, 0u);
    ASSERT_NE(settings, 0u);
    // The pages draw the views' own stored theme (which the main window keeps in step with the
    // core's); what the core gives a window is its frame, checked by its variant.
    EXPECT_TRUE(pump_until([&] { return x_.text_property(settings, "_GTK_THEME_VARIANT") == "dark"; }));
    EXPECT_EQ(x_.text_property(einfuehrung, "_GTK_THEME_VARIANT"), "dark");
    screenshot("einstellungen-dunkel");

    // The settings window's frame follows the views' theme; a window already built keeps its own.
    ASSERT_TRUE(invoke("sync_theme", {{"theme", "light"}}).ok);
    // The light theme shows as an empty variant property, not as the word "light".
    EXPECT_TRUE(pump_until([&] { return x_.text_property(settings, "_GTK_THEME_VARIANT").empty(); }));
    // Checked after the settings frame has changed, when the new theme has demonstrably been
    // applied. Checked at once, it could pass merely because nothing had happened yet.
    EXPECT_EQ(x_.text_property(einfuehrung, "_GTK_THEME_VARIANT"), "dark");
    ASSERT_TRUE(invoke("close_settings_window").ok);
    ASSERT_TRUE(becomes_active(einfuehrung));
    screenshot("einfuehrung-dunkel");
}

TEST_F(Fenster, IntroductionTakesTheWayBackUntilItIsClosed) {
    ASSERT_TRUE(invoke("einfuehrung_oeffnen").ok);
    const Window einfuehrung = shown("WortFang einrichten");
    ASSERT_NE(einfuehrung, 0u);
    // A second opening while the window exists must leave the same X window active.
    ASSERT_TRUE(invoke("einfuehrung_oeffnen").ok);
    EXPECT_TRUE(becomes_active(einfuehrung));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x_.display, einfuehrung, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 660);
    EXPECT_EQ(hints.min_height, 520);

    // "Fenster anzeigen" while the introduction runs, with another window in front.
    ASSERT_TRUE(invoke("open_settings_window", {{"tab", nullptr}}).ok);
    ASSERT_TRUE(becomes_active(shown("Einstellungen – WortFang")));
    fenster::hauptfenster_holen(*core_);
    EXPECT_TRUE(becomes_active(einfuehrung));
    // Asked after the introduction became active, so the request has already been carried out when
    // the main window is found still hidden.
    EXPECT_FALSE(shell_->is_visible("main"));

    // The user closes it: the main view hears it, and the way back leads to the main window.
    x_.request_close(einfuehrung);
    ASSERT_TRUE(pump_until([&] { return !shell_->exists("einfuehrung"); }));
    EXPECT_EQ(count("erststart-fertig"), 1);
    fenster::hauptfenster_holen(*core_);
    EXPECT_TRUE(becomes_active(shown("Voice Recorder")));

    // Finished by the view: one notice, not a second one from the window going.
    ASSERT_TRUE(invoke("einfuehrung_oeffnen").ok);
    ASSERT_NE(shown("WortFang einrichten"), 0u);
    ASSERT_TRUE(invoke("einfuehrung_fertig").ok);
    ASSERT_TRUE(pump_until([&] { return !shell_->exists("einfuehrung"); }));
    // A second notice could arrive on a later turn of the loop, so it gets 200 ms to show up
    // before the count.
    pump_until([] { return false; }, 200ms);
    // One from the user's closing above and one from finishing in the view. A further notice from
    // the window going would make it 3.
    EXPECT_EQ(count("erststart-fertig"), 2);
}

TEST_F(Fenster, FirstStartWindowClosedByTheUserGivesTheWayBackToTheMainWindow) {
    ASSERT_TRUE(invoke("erststart_oeffnen", {{"nachholen", nullptr}}).ok);
    const Window erststart = shown("WortFang einrichten");
    ASSERT_NE(erststart, 0u);
    fenster::hauptfenster_holen(*core_);
    EXPECT_TRUE(becomes_active(erststart));
    EXPECT_FALSE(shell_->is_visible("main"));

    x_.request_close(erststart);
    ASSERT_TRUE(pump_until([&] { return !shell_->exists("erststart"); }));
    // Differs from the introduction, where a close by the user does send this event.
    EXPECT_EQ(count("erststart-fertig"), 0) << "closing changes nothing for the main view";
    fenster::hauptfenster_holen(*core_);
    EXPECT_TRUE(becomes_active(shown("Voice Recorder")));

    // Opened to add an account later: its own title, and the way back is not taken.
    ASSERT_TRUE(invoke("erststart_oeffnen", {{"nachholen", true}}).ok);
    const Window konto = shown("WortFang – Konto");
    ASSERT_NE(konto, 0u);
    EXPECT_TRUE(becomes_active(konto));
    fenster::hauptfenster_holen(*core_);
    EXPECT_TRUE(becomes_active(shown("Voice Recorder")));
    ASSERT_TRUE(invoke("erststart_fertig").ok);
    EXPECT_TRUE(pump_until([&] { return !shell_->exists("erststart"); }));
    // The user's close earlier in this test added nothing, so the one event comes from
    // erststart_fertig.
    EXPECT_EQ(count("erststart-fertig"), 1);
}

TEST_F(Fenster, MainWindowHidesOnACloseRequestAndComesBackOnRequest) {
    ASSERT_TRUE(invoke("show_main_window", {{"minimized", true}}).ok);
    EXPECT_TRUE(pump_until([&] { return shell_->is_minimised("main"); })) << "shown minimised";
    ASSERT_TRUE(invoke("show_main_window", {{"minimized", false}}).ok);
    const Window main = shown("Voice Recorder");
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(becomes_active(main));
    EXPECT_TRUE(pump_until([&] { return !shell_->is_minimised("main"); }));

    x_.request_close(main);
    ASSERT_TRUE(pump_until([&] { return !shell_->is_visible("main"); })) << "hidden";
    EXPECT_TRUE(shell_->exists("main")) << "not destroyed";
    // The shell reports the window hidden first; the X server's own state may follow later and is
    // polled separately.
    EXPECT_TRUE(pump_until([&] { return x_.attributes(main).map_state == IsUnmapped; }));

    ASSERT_TRUE(invoke("focus_main_window").ok);
    // An equal X window id shows that the window was brought back and not built anew.
    EXPECT_EQ(shown("Voice Recorder"), main) << "the same window again";
    EXPECT_TRUE(becomes_active(main));

    ASSERT_TRUE(invoke("set_window_bounds", {{"x", 40}, {"y", 30}, {"width", 620}, {"height", 300}}).ok);
    // The window manager applies the bounds later, so they are polled. Position is that of the
    // outer frame and height that of the content; both lookups may come back empty and are tested
    // before use.
    EXPECT_TRUE(pump_until([&] {
        auto at = shell_->outer_position("main");
        auto size = shell_->inner_size("main");
        return at && at->x == 40 && at->y == 30 && size && size->height == 300;
    })) << "moved and sized";

    // The focus goes to the window that asks for it.
    ASSERT_TRUE(invoke("einfuehrung_oeffnen").ok);
    ASSERT_TRUE(becomes_active(shown("WortFang einrichten")));
    EXPECT_TRUE(invoke("ensure_focus").ok);
    EXPECT_TRUE(becomes_active(main));
    // A late request after the user hid the window leaves it hidden.
    shell_->hide("main");
    // Waits for the X server to unmap the window, so that the late request meets a window that is
    // really hidden.
    ASSERT_TRUE(pump_until([&] { return x_.attributes(main).map_state == IsUnmapped; }));
    EXPECT_TRUE(invoke("ensure_focus").ok);
    // Proving that nothing happens needs time in which it could: a wrongly shown window would
    // appear during these 300 ms.
    pump_until([] { return false; }, 300ms);
    EXPECT_FALSE(shell_->is_visible("main"));
    EXPECT_EQ(x_.attributes(main).map_state, IsUnmapped);
    // The command acts on the window it was sent from, so an unknown sender ends up in the error
    // text.
    EXPECT_EQ(invoke_from("nirgends", "ensure_focus").error, "Failed to set focus: Fenster nicht gefunden: nirgends");
}

TEST_F(Fenster, OnlyHttpsAddressesReachTheDefaultBrowser) {
    struct Case {
        std::string url;
        bool handed_over;
    } cases[] = {
        {"https://wortfang.example/hilfe?frage=a&b=c d", true},  // one argument, no shell between
        {"https://", true},
        {"http://wortfang.example/", false},
        {"HTTPS://wortfang.example/", false},
        {"Https://wortfang.example/", false},
        {" https://wortfang.example/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        auto result = invoke("oeffne_extern", {{"url", c.url}});
        EXPECT_EQ(result.ok, c.handed_over) << c.url << ": " << result.error;
        if (c.handed_over)
            expected.push_back(c.url);
        else
            EXPECT_EQ(result.error, "Nur https-Adressen") << c.url;
    }
    std::vector<std::string> opened;
    // Waits for at least the expected number, so a refused address that was opened all the same
    // fails the comparison below instead of hanging the wait.
    EXPECT_TRUE(pump_until([&] { return (opened = lines_of(opened_urls())).size() >= expected.size(); }));
    // Each address starts a process of its own, and these may write in any order, so both lists
    // are sorted before comparing.
    std::sort(opened.begin(), opened.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

TEST_F(Fenster, LogFolderOpensInTheDefaultFileManager) {
    const fs::path logs = fs::path(g_get_user_state_dir()) / "wortfang-desktop" / "logs";
    // Removed first, so the failing case is met even if something has already created the folder.
    fs::remove_all(logs);
    auto missing = invoke("open_log_dir");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.starts_with("Failed to open log dir: ")) << missing.error;

    fs::create_directories(logs);
    auto result = invoke("open_log_dir");
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(pump_until([&] { return !lines_of(opened_folders()).empty(); }));
    // Exactly one entry: the successful call recorded the folder, and the failed one before it
    // started nothing.
    EXPECT_EQ(lines_of(opened_folders()), std::vector<std::string>{logs.string()});
}

}  // namespace
