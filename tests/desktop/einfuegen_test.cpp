// A dictation's text arriving in another program: the focus goes back to it, Ctrl+V is typed
// there, and the user's clipboard text comes back afterwards.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "main.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"

extern char** environ;

namespace {

using app::json;
using namespace std::chrono_literals;

// The test's own event loop turns while waiting: clipboard and windows are served there.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program the user dictates into, started as a process of its own.
class Textfenster {
public:
    Textfenster(std::string title, std::vector<std::string> extra = {})
        : title_(std::move(title)), output_(std::string(std::getenv("WORTFANG_SESSION_DIR")) + "/" + title_ + ".txt") {
        std::vector<std::string> args{TEXTFENSTER_BIN, title_, output_};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
        pump_until([&] {
            auto found = platform::find_window_by_title(title_);
            if (found) window_ = *found;
            return found && platform::foreground_window() == window_;
        });
    }
    ~Textfenster() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    platform::WindowHandle window() const { return window_; }
    std::string text() const { return read_file(output_); }

private:
    std::string title_, output_;
    pid_t pid_ = 0;
    platform::WindowHandle window_ = 0;
};

class Einfuegen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        platform::gtk::ShellOptions options;
        options.content_security_policy = "default-src 'self'";
        options.web_data_dir = std::string(g_get_user_data_dir()) + "/einfuegen-test";
        shell_ = std::make_unique<platform::gtk::GtkShell>(options);
        core_ = std::make_unique<app::App>(main_thread_);
        wortfang::build_core(*core_);
        core_->attach_shell(shell_.get());
        shell_->bind(*core_);
    }

    void TearDown() override {
        core_.reset();
        shell_.reset();
    }

    app::CommandResult invoke(const std::string& name, json args = json::object()) {
        std::optional<app::CommandResult> result;
        core_->dispatcher().invoke(name, std::move(args), "main", [&](app::CommandResult r) { result = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return result.has_value(); }, 20s)) << name;
        return result.value_or(app::CommandResult::failure("keine Antwort"));
    }

    std::optional<std::string> clipboard_text() { return platform::clipboard::read_text(10, 50, 10).text; }

    // The main window comes up over the text window, as when the user looked at the dictation.
    void main_window_takes_the_focus() {
        auto config = wortfang::main_window_config();
        config.visible = true;
        ASSERT_TRUE(shell_->create(config));
        ASSERT_TRUE(pump_until([&] { return shell_->is_focused("main"); })) << "the main window never got the focus";
    }

    // What a dictation does before the text is inserted.
    void dictate(const std::string& text) {
        ASSERT_TRUE(invoke("save_foreground_window").ok);
        ASSERT_TRUE(invoke("zwischenablage_sichern").ok);
        platform::clipboard::write_text(text);
    }

    platform::gtk::GlibMainThread main_thread_;
    std::unique_ptr<platform::gtk::GtkShell> shell_;
    std::unique_ptr<app::App> core_;
};

TEST_F(Einfuegen, TextArrivesInTheSavedWindowAndTheUsersTextComesBack) {
    Textfenster ziel("Ziel", {"--clipboard", "vom Nutzer kopiert"});
    ASSERT_NE(ziel.window(), 0u);
    dictate("Hallo Welt");
    main_window_takes_the_focus();

    auto result = invoke("text_einfuegen", {{"wiederherstellen", true}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":true,"gesperrtDurch":null})");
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
    EXPECT_EQ(result.value.dump(), R"({"eingefuegt":false,"gesperrtDurch":"C:\\Tools\\TextFenster.EXE"})");
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(ziel.text(), "");
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "geheim") << "a blocked paste leaves the text to paste by hand";
    EXPECT_TRUE(shell_->is_visible("main"));
}

// Something copied between the paste and the restore is the user's newer wish: it stays.
TEST_F(Einfuegen, ClipboardChangedMeanwhileIsLeftAlone) {
    Textfenster ziel("Kopierer", {"--clipboard", "alt", "--copy-on-change", "neu kopiert"});
    dictate("Diktat");
    auto result = invoke("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(pump_until([&] { return ziel.text() == "Diktat"; }, 3s)) << ziel.text();
    EXPECT_EQ(clipboard_text().value_or("<leer>"), "neu kopiert");
}

}  // namespace
