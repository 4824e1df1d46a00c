// Pages in real web views talking to the real dispatcher through the bridge.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "../audio/pulse_server.hpp"
#include "../support/http_server.hpp"
#include "core_fixture.hpp"
#include "platform/single_instance.hpp"
#include "x_probe.hpp"

namespace {

using app::json;
using namespace std::chrono_literals;

// Every page reports what it saw through `log_voice_cmd`, which the test takes over.
constexpr const char* kProbe = R"JS(
(async () => {
  const w = window.__WORTFANG__;
  const report = (data) => w.invoke('log_voice_cmd', { message: JSON.stringify(data) });
  if (w.label === 'erststart') {
    await w.clipboard.writeText('Grüße aus der Ablage');
    const pasted = await w.clipboard.readText();
    const chosen = await w.dialog.save({ title: 'Testexport', defaultPath: w.label + '-export.json' });
    await report({ label: w.label, pasted, chosen });
    return;
  }
  if (w.label === 'mikro') {
    const versuch = (wunsch) => navigator.mediaDevices.getUserMedia(wunsch).then(
      (strom) => { const spuren = strom.getTracks().map((s) => s.kind); strom.getTracks().forEach((s) => s.stop()); return spuren; },
      (e) => e.name);
    const audio = await versuch({ audio: true });
    const video = await versuch({ video: true });
    const eingaenge = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput');
    // Told where to go, it tries to leave for a foreign page that would ask for the microphone.
    w.listen('navigate-tab', (ziel) => {
      location.href = ziel;
      setTimeout(() => report({ geblieben: location.href }), 2000);
    });
    await report({ label: w.label, audio, video, benannt: eingaenge.some((d) => d.label !== '') });
    return;
  }
  if (w.label === 'rahmen') {
    // Asks each frame, once all have loaded, to try the core on its own; reports what they got.
    const gesehen = [];
    let berichtet = false;
    const melden = () => { if (!berichtet) { berichtet = true; report({ label: w.label, anzahl: frames.length, rahmen: gesehen }); } };
    window.addEventListener('message', (e) => {
      gesehen.push(e.data);
      if (gesehen.length === frames.length) melden();
    });
    const los = () => {
      for (let i = 0; i < frames.length; ++i) frames[i].postMessage('los', '*');
      setTimeout(melden, 8000);
    };
    if (document.readyState === 'complete') los(); else window.addEventListener('load', los);
    return;
  }
  if (w.label === 'settings') {
    await report({ label: w.label, stored: localStorage.getItem('probe') });
    return;
  }
  const out = { label: w.label };
  // Straight onto the channel, past the injected object and so without its key: the core refuses,
  // whatever the text holds, and does not fall over.
  const raw = (text) => window.webkit.messageHandlers.wortfang.postMessage(text).then(JSON.parse);
  out.malformed = [await raw(JSON.stringify({ kind: 'invoke', name: null, args: {} })), await raw('{')];
  out.value = await w.invoke('is_recording');
  try { await w.invoke('kein_befehl'); } catch (e) { out.unknown = e; }
  try { await w.invoke('start_recording', {}); } catch (e) { out.badArg = e; }
  try { await w.invoke('oeffne_extern', { url: 'x' }); } catch (e) { out.failed = e; }
  out.echo = await new Promise((resolve) => {
    const stop = w.listen('theme-changed', (payload) => { stop(); resolve(payload); });
    w.emit('theme-changed', 'dark');
  });
  out.size = await w.window.innerSize();
  out.scale = await w.window.scaleFactor();
  out.monitor = await w.window.currentMonitor();
  try { eval('1'); out.evalAllowed = true; } catch (e) { out.evalAllowed = false; }
  localStorage.setItem('probe', 'vom Hauptfenster');
  const fromCore = new Promise((resolve) => w.listen('navigate-tab', resolve));
  await report(out);
  await report({ fromCore: await fromCore });
})();
)JS";

// Fixture for the tests below. A test opens a window, the label of that window picks the branch
// kProbe runs in its page, and what the page sends back through the replaced log_voice_cmd handler
// lands in reports_, which the test then reads.
class Bridge : public desktop_test::CoreTest {
protected:
    // CoreTest::SetUp calls this while it builds the shell, so the options must not depend on
    // anything SetUp creates later.
    platform::gtk::ShellOptions shell_options() const override {
        platform::gtk::ShellOptions options;
        // Inline scripts are allowed but 'unsafe-eval' is left out, so the probe's eval('1')
        // throws and evalAllowed comes back false.
        options.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
        options.web_data_dir = speicherordner();
        // One script serves all windows; a label without a branch of its own falls through to the
        // long main-window part at the end.
        options.extra_scripts = {kProbe};
        return options;
    }

    static std::filesystem::path speicherordner() { return std::string(g_get_user_data_dir()) + "/bridge-test"; }

    // Order matters: the folder has to exist with loose rights before the base class builds the
    // shell on it, and the handlers can be set only once the base class has created core_.
    void SetUp() override {
        // As an older version left it: open to everyone.
        std::filesystem::create_directories(speicherordner());
        // The bits add up to 0755. Without further options the call replaces the old rights, so
        // neither the umask nor an earlier run decides the starting point;
        // WindowsShareLocalStorage later expects 0700.
        std::filesystem::permissions(speicherordner(), std::filesystem::perms::owner_all |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_read |
                                                           std::filesystem::perms::others_exec);
        CoreTest::SetUp();
        // A fixed answer, so the value the page gets does not depend on any real recording state.
        core_->dispatcher().set_handler("is_recording", [](app::CommandContext&, const json&) {
            return app::CommandResult::success(true);
        });
        // Gives the probe a command that fails by its own decision: url 'x' must come back in the
        // page's catch as "Adresse nicht erlaubt: x".
        core_->dispatcher().set_handler("oeffne_extern", [](app::CommandContext&, const json& args) {
            return app::CommandResult::failure("Adresse nicht erlaubt: " + args["url"].get<std::string>());
        });
        // The message is JSON text inside the JSON arguments, hence the second parse. Capturing
        // this holds because TearDown destroys core_, and with it the dispatcher, while reports_
        // still exists.
        core_->dispatcher().set_handler("log_voice_cmd", [this](app::CommandContext& context, const json& args) {
            auto report = json::parse(args["message"].get<std::string>());
            // The label in a report is what the page says of itself; this is the window the core
            // attributes the call to. Tests compare the two.
            report["caller"] = context.window;
            reports_.push_back(report);
            return app::CommandResult::success();
        });
    }

    // Runs the event loop until a page has sent `count` reports.
    bool wait_for_reports(std::size_t count, std::chrono::seconds limit = 30s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // The loop below blocks until some event arrives. With a silent page it could sleep past
        // the deadline, so this empty timer wakes it every 20 ms to check the clock again.
        guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        while (reports_.size() < count && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        // The timer returns G_SOURCE_CONTINUE and would go on firing in the default context after
        // this call.
        g_source_remove(tick);
        // The count is the total since the test began, not the number of new reports: after one
        // report, waiting for the next means asking for 2.
        return reports_.size() >= count;
    }

    // In order of arrival. A new report may move the elements, so references and iterators into it
    // do not outlast another wait.
    std::vector<json> reports_;
};

TEST_F(Bridge, PageInvokesCommandsAndExchangesEvents) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    EXPECT_TRUE(shell_->exists("main"));
    EXPECT_FALSE(shell_->is_visible("main")) << "the main window starts hidden";

    ASSERT_TRUE(wait_for_reports(1)) << "the page never answered";
    // Valid until the next wait, which may grow the vector; after that the test goes through
    // reports_[1] instead.
    const json& page = reports_[0];
    EXPECT_EQ(page["caller"], "main");
    EXPECT_EQ(page["label"], "main");
    // The first raw message is well-formed JSON with a null name, the second is a lone brace. Both
    // get this same refusal, so the missing key decides before the text does.
    const json ohne_schluessel = {{"ok", false}, {"error", "Nur die Seite des Fensters selbst erreicht den Programmkern"}};
    EXPECT_EQ(page["malformed"][0], ohne_schluessel);
    EXPECT_EQ(page["malformed"][1], ohne_schluessel);
    EXPECT_EQ(page["value"], true);
    EXPECT_EQ(page["unknown"], "Unbekannter Befehl: kein_befehl");
    // start_recording was called with empty arguments; the error has to name the missing one.
    EXPECT_NE(page["badArg"].get<std::string>().find("outputDir"), std::string::npos) << page["badArg"];
    EXPECT_EQ(page["failed"], "Adresse nicht erlaubt: x") << "a handler's own failure, from a worker thread";
    EXPECT_EQ(page["echo"], "dark");
    // This and the next two checks fix the surroundings: a 620x420 main window on a 1280x800
    // display at scale 1. On another display they fail.
    EXPECT_EQ(page["size"], json({{"width", 620}, {"height", 420}}));
    EXPECT_EQ(page["scale"], 1);
    EXPECT_EQ(page["monitor"]["size"], json({{"width", 1280}, {"height", 800}}));
    EXPECT_EQ(page["evalAllowed"], false) << "the content-security policy reaches the page";

    EXPECT_FALSE(core_->events().emit_to("nirgends", "navigate-tab", "x"));
    // The page registers its navigate-tab listener before it sends the first report, so an event
    // sent after that report cannot come too early.
    EXPECT_TRUE(core_->events().emit_to("main", "navigate-tab", "hotkeys"));
    ASSERT_TRUE(wait_for_reports(2));
    EXPECT_EQ(reports_[1]["fromCore"], "hotkeys");
}

// Only the window's own page reaches the core: a frame inside it, even one of our own pages,
// finds the channel (the engine gives it to every frame) but gets a refusal, and its command
// never runs.
TEST_F(Bridge, FramesInsideAPageCannotReachTheCore) {
    auto config = desktop_test::stilles_hauptfenster();
    config.label = "rahmen";
    config.page = "test/rahmen.html";
    config.title = "Rahmenprobe";
    ASSERT_TRUE(shell_->create(config));
    // Searches anew on each call, since an iterator kept across a wait could be invalid once
    // another report has been added.
    auto gesammelt = [this] {
        return std::find_if(reports_.begin(), reports_.end(), [](const json& r) { return r.contains("rahmen"); });
    };
    // Waits for one more report per round until the summary is among them, because a command from
    // a frame could be reported first. A timeout makes wait_for_reports return false and ends the
    // loop too.
    for (std::size_t n = 1; gesammelt() == reports_.end() && wait_for_reports(n); ++n) {
    }
    ASSERT_NE(gesammelt(), reports_.end()) << "the frames never answered";
    // A copy, as the next wait may add reports and move the original.
    const json bericht = *gesammelt();
    // A command a frame got through would have come in meanwhile; a little longer for a slow one.
    wait_for_reports(reports_.size() + 1, 2s);
    std::set<std::string> arten;
    for (const auto& rahmen : bericht["rahmen"]) {
        SCOPED_TRACE(rahmen.dump());
        arten.insert(rahmen["art"].get<std::string>());
        const auto& ergebnis = rahmen["ergebnis"];
        // Three outcomes count as refused: no channel found, a call that threw, or an answer with
        // ok false. On a plain string contains() is false, so the order of the checks does no
        // harm.
        const bool abgelehnt = ergebnis == "kein Kanal" || ergebnis.contains("fehler") ||
                               (ergebnis.contains("antwort") && ergebnis["antwort"]["ok"] == false);
        EXPECT_TRUE(abgelehnt);
    }
    // Also guards the loop above, which would pass without a single check if no frame had
    // answered: the set would then be empty and differ from this one.
    EXPECT_EQ(arten, std::set<std::string>{"gleicher Ursprung"}) << bericht;
    for (const auto& r : reports_) EXPECT_FALSE(r.contains("vomRahmen")) << "a frame's command ran: " << r;
}

TEST_F(Bridge, WindowsShareLocalStorage) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    // The main page writes 'probe' to localStorage before its first report, so once that is in,
    // the settings page can read the value.
    ASSERT_TRUE(wait_for_reports(1));
    platform::WindowConfig settings;
    settings.label = "settings";
    settings.page = "settings.html";
    settings.title = "Einstellungen";
    ASSERT_TRUE(shell_->create(settings));
    EXPECT_FALSE(shell_->create(settings)) << "one window per label";
    // The main page sends its second report only after a navigate-tab event, which this test never
    // emits, so reports_[1] belongs to the settings window.
    ASSERT_TRUE(wait_for_reports(2));
    EXPECT_EQ(reports_[1]["caller"], "settings");
    EXPECT_EQ(reports_[1]["stored"], "vom Hauptfenster");
    EXPECT_EQ(std::filesystem::status(speicherordner()).permissions(), std::filesystem::perms::owner_all)
        << "the storage holds the session: only its owner may enter";
}

// A page of ours hears the microphone of the sound server and sees the inputs' names, which the
// level meter needs; it gets no camera track.
TEST_F(Bridge, OurPagesMayHearTheMicrophoneButNotSeeACamera) {
    audio_test::PulseServer server(audio_test::standard_mics());
    ASSERT_TRUE(server.ready()) << server.log();
    // The web process starts with the first view and takes the sound server from its environment.
    ASSERT_EQ(setenv("PULSE_SERVER", server.address().c_str(), 1), 0);
    auto config = desktop_test::stilles_hauptfenster();
    config.label = "mikro";
    config.title = "Mikrofonprobe";
    ASSERT_TRUE(shell_->create(config));
    // The engine lets a page start media only while it can be seen.
    shell_->show(config.label);
    // Kept in a variable so that the environment is restored before an assertion can leave the
    // test; otherwise later tests in this process would inherit the address.
    const bool berichtet = wait_for_reports(1);
    unsetenv("PULSE_SERVER");
    ASSERT_TRUE(berichtet);
    EXPECT_EQ(reports_[0]["audio"], json::array({"audio"})) << reports_[0].dump();
    // The probe returns a list of track kinds on success and the error's name on refusal, so a
    // string means no track was handed out.
    EXPECT_TRUE(reports_[0]["video"].is_string()) << "no camera track: " << reports_[0].dump();
    EXPECT_EQ(reports_[0]["benannt"], true) << reports_[0].dump();

    // Only our pages are ever in a view: the permission goes by the view's page, and a page from
    // anywhere else is never loaded to ask.
    test_http::Server fremd(test_http::Reply::with(
        200, "text/html", "<script>navigator.mediaDevices.getUserMedia({ audio: true })</script>"));
    ASSERT_TRUE(core_->events().emit_to(config.label, "navigate-tab", fremd.url() + "/fremd.html"));
    // The page reports two seconds after setting location.href, from a timer that lives in the
    // page itself. Had it been replaced, no second report would come and this wait would fail.
    ASSERT_TRUE(wait_for_reports(2));
    EXPECT_TRUE(reports_[1]["geblieben"].get<std::string>().starts_with("wortfang://localhost/")) << reports_[1];
    EXPECT_TRUE(fremd.requests().empty()) << "the foreign page was fetched";
}

TEST_F(Bridge, ClipboardAndFileDialog) {
    platform::WindowConfig config;
    config.label = "erststart";
    config.page = "erststart.html";
    config.title = "Erster Start";
    config.visible = true;
    ASSERT_TRUE(shell_->create(config));

    // Answer the save dialog like a user: it proposes the name, Return accepts it.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // The page is held up in dialog.save and cannot report yet, so the test watches for the
    // dialog's title instead. The iteration does not block, so the deadline is checked without a
    // timer.
    while (!platform::find_window_by_title("Testexport") && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(platform::find_window_by_title("Testexport")) << "no file dialog";
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    // The test's loop stands still while xdotool runs; the Return key waits in the dialog's event
    // queue until wait_for_reports turns the loop again.
    ASSERT_EQ(std::system("xdotool search --name '^Testexport$' windowactivate --sync key --delay 50 Return"), 0);

    ASSERT_TRUE(wait_for_reports(1));
    EXPECT_EQ(reports_[0]["pasted"], "Grüße aus der Ablage");
    ASSERT_TRUE(reports_[0]["chosen"].is_string()) << reports_[0];
    // The folder is the dialog's choice, so only the proposed name is compared, built by the probe
    // from the label "erststart" and "-export.json".
    EXPECT_TRUE(reports_[0]["chosen"].get<std::string>().ends_with("/erststart-export.json")) << reports_[0];
}

TEST_F(Bridge, MainWindowKeepsItsSizeLimits) {
    ASSERT_TRUE(shell_->create(desktop_test::stilles_hauptfenster()));
    shell_->show("main");
    auto window = platform::find_window_by_title("Voice Recorder");
    ASSERT_TRUE(window);
    XProbe x;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The window manager sets the state some time after the window is shown, so the test polls
    // instead of asking once.
    while (!x.is_above(*window) && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(x.is_above(*window)) << "always on top when created";

    // The cases run in order on the same window. Width stays 620 and height is at least 160, so
    // 300x100 becomes 620x160. Each expected height differs from the one before (420, 160, 500,
    // 420, 300), so a size left over from the last case cannot pass as the new one.
    struct Case {
        platform::Size asked, expected;
    } cases[] = {
        {{300, 100}, {620, 160}},   // below the minimum
        {{900, 500}, {620, 500}},   // the width is fixed, the height may grow
        {{620, 420}, {620, 420}},   // and shrink again
        {{620, 300}, {620, 300}},
    };
    for (const auto& c : cases) {
        shell_->resize("main", c.asked);
        // Each case gets its own five seconds, since the new size arrives through the event loop
        // and not with the return of resize.
        deadline = std::chrono::steady_clock::now() + 5s;
        platform::Size size{};
        while (std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            // With no size to report this becomes the empty Size{}, which matches none of the
            // cases, so polling goes on.
            size = shell_->inner_size("main").value_or(platform::Size{});
            if (size.width == c.expected.width && size.height == c.expected.height) break;
        }
        // Reached on a match as well as on timeout; in the latter case the last size seen is
        // compared and the asked size tells which case failed.
        EXPECT_EQ(size.width, c.expected.width) << c.asked.width << "x" << c.asked.height;
        EXPECT_EQ(size.height, c.expected.height) << c.asked.width << "x" << c.asked.height;
    }
    shell_->hide("main");
    EXPECT_FALSE(shell_->is_visible("main"));
}

}  // namespace
