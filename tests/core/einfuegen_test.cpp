// Which blocklist entry, if any, keeps a paste out of the program in front; and what an
// insertion answers when no key can be typed.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "diktat/einfuegen.hpp"
#include "main.hpp"
#include "platform/linux/glib_main_thread.hpp"

namespace {

TEST(Sperrliste, FirstMatchingEntryAsWritten) {
    struct Fall {
        std::optional<std::string> liste;
        std::optional<std::string> programm;
        std::vector<std::string> klassen;
        std::optional<std::string> treffer;
    } faelle[] = {
        {" keepass , C:\\Tools\\Putty.EXE ,", "C:\\Program Files\\KeePass\\KeePass.exe", {}, "keepass"},
        {" keepass , C:\\Tools\\Putty.EXE ,", "D:\\bin\\putty.exe", {}, "C:\\Tools\\Putty.EXE"},
        {"keepass, putty", "/usr/bin/putty", {}, "putty"},
        {"KeePassXC", "/usr/bin/keepassxc", {}, "KeePassXC"},
        {"putty", "/usr/bin/puttygen", {}, std::nullopt},
        {" , ,, ", "/usr/bin/putty", {}, std::nullopt},
        {"", "/usr/bin/putty", {}, std::nullopt},
        {std::nullopt, "/usr/bin/putty", {}, std::nullopt},
        {"putty", std::nullopt, {}, std::nullopt},
        {".exe", "/x/.EXE", {}, std::nullopt},
        // A sandboxed program's process id names some other process here; its window class
        // still names the program.
        {"keepassxc", "/usr/bin/bwrap", {"keepassxc", "KeePassXC"}, "keepassxc"},
        // A window of another machine: no executable, only the class.
        {"C:\\Tools\\KeePassXC.exe", std::nullopt, {"keepassxc", "KeePassXC"}, "C:\\Tools\\KeePassXC.exe"},
        {"xterm, keepassxc", std::nullopt, {"keepassxc", "KeePassXC"}, "keepassxc"},
        {"putty", std::nullopt, {"xterm", "XTerm"}, std::nullopt},
        {"putty", std::nullopt, {"", ""}, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.liste.value_or("<keine>") + " / " + f.programm.value_or("<unbekannt>"));
        EXPECT_EQ(einfuegen::sperrlisten_treffer(f.liste, {f.programm, f.klassen}), f.treffer);
    }
}

// Without a display no key reaches any program: the answer must not claim a paste.
TEST(Einfuegen, WithoutADisplayNothingCountsAsPasted) {
    // Never the developer's own desktop: keys typed there would land in their windows.
    unsetenv("DISPLAY");
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        platform::gtk::GlibMainThread main_thread;
        app::App core{main_thread};
        wortfang::build_core(core);
        auto call = [&](std::string_view name, app::json args) {
            std::optional<app::CommandResult> outcome;
            core.dispatcher().invoke(name, std::move(args), "main", [&](app::CommandResult result) {
                core.runtime().on_main([&, result = std::move(result)] {
                    outcome = result;
                    g_main_loop_quit(loop);
                });
            });
            while (!outcome) g_main_loop_run(loop);
            return *outcome;
        };
        ASSERT_TRUE(call("zwischenablage_sichern", app::json::object()).ok);
        auto result = call("text_einfuegen", {{"wiederherstellen", true}, {"verstecken", false}});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.value.dump(), R"({"eingefuegt":false,"gesperrtDurch":null,"gelesen":false})");
    }
    g_main_loop_unref(loop);
}

}  // namespace
