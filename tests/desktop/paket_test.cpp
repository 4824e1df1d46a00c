// The Debian package as a user gets it: unpacked into a folder of this session (as dpkg would
// put it under /), its program folder read-only as an installed one is, started through the
// link in bin with a home of its own. It shows the introduction, keeps its data in the user's
// folder, finds a model the user put into the per-user models folder, and records and
// recognises with it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../audio/pulse_server.hpp"
#include "platform/linux/gtk_shell.hpp"
#include "platform/single_instance.hpp"
#include "programm.hpp"
#include "x_probe.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

constexpr const char* kEinfuehrung = "WortFang einrichten";
constexpr const char* kHaupt = "Voice Recorder";

fs::path paket() {
    for (const auto& eintrag : fs::directory_iterator(PAKET_DIR))
        if (eintrag.path().extension() == ".deb") return eintrag.path();
    return {};
}

bool enthaelt(const Program& p, const std::string& teil) { return p.text().find(teil) != std::string::npos; }

class Paket : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::init_toolkit()) << "keine X-Anzeige"; }

    void SetUp() override {
        const auto deb = paket();
        ASSERT_FALSE(deb.empty()) << "no package in " << PAKET_DIR;
        ASSERT_EQ(std::system(("dpkg-deb -x '" + deb.string() + "' '" + wurzel_.string() + "'").c_str()), 0);
        ASSERT_TRUE(server_.ready()) << server_.log();
        mikro_ = std::make_unique<audio_test::Feeder>(server_, server_.mics().front());
        ASSERT_TRUE(mikro_->ok());
        // The model the user loaded, and settings that record by a shortcut and recognise locally.
        fs::create_directories(nutzerordner_ / "models");
        fs::copy_file(MIKRO_MODELL, nutzerordner_ / "models" / "ggml-micro.bin");
        std::ofstream(nutzerordner_ / "einstellungen.json") << json{{"einstellungenStand", 5},
                                                                    {"transcriptionMode", "local"},
                                                                    {"sttModel", "ggml-micro.bin"},
                                                                    {"dictationMode", true},
                                                                    {"globalShortcut", "Ctrl+Alt+D"},
                                                                    {"outputDirectory", aufnahmen_.string()}}
                                                                   .dump(2);
    }

    void TearDown() override {
        if (::geteuid() != 0) std::system(("chmod -R u+w '" + wurzel_.string() + "'").c_str());
    }

    // The program as installed: nobody may write below /usr, root included. Root gets a
    // read-only view of the folder in a mount namespace of the program's own; anyone else
    // loses the write permission.
    fs::path starter() {
        const fs::path programm = wurzel_ / "usr" / "bin" / "wortfang";
        if (::geteuid() != 0) {
            EXPECT_EQ(std::system(("chmod -R a-w '" + wurzel_.string() + "'").c_str()), 0);
            return programm;
        }
        const fs::path skript = session_dir() / "paket-start";
        std::ofstream(skript) << "#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" \"$0\" && "
                                 "mount -o remount,bind,ro \"$0\" && exec \"$1\"' '"
                              << wurzel_.string() << "' '" << programm.string() << "'\n";
        fs::permissions(skript, fs::perms::owner_all);
        return skript;
    }

    bool sichtbar(const char* titel) {
        const auto fenster = platform::find_window_by_title(titel);
        return fenster && x_.attributes(static_cast<Window>(*fenster)).map_state == IsViewable;
    }

    json gespeichert() const {
        auto s = json::parse(read_file(nutzerordner_ / "einstellungen.json"), nullptr, false);
        return s.is_object() ? s : json::object();
    }

    const fs::path wurzel_ = session_dir() / "paketwurzel";
    const fs::path nutzerordner_ = fs::path(std::getenv("XDG_DATA_HOME")) / "wortfang-desktop";
    const fs::path aufnahmen_ = session_dir() / "aufnahmen";
    audio_test::PulseServer server_{{{"testmikro", "Testmikrofon", "s16le", 16000, 1}}};
    std::unique_ptr<audio_test::Feeder> mikro_;
    XProbe x_;
};

TEST_F(Paket, EntpacktZeigtDieEinfuehrungUndDiktiertMitDemModellDesNutzers) {
    Program p("paket", {}, {"PULSE_SERVER=" + server_.address(), "WORTFANG_BACKEND_URL=http://127.0.0.1:9"}, starter());

    ASSERT_TRUE(eventually([&] { return sichtbar(kEinfuehrung); }, 60s)) << "the introduction never showed\n" << p.text();
    EXPECT_TRUE(enthaelt(p, "[STARTUP] Einführung fällig")) << p.text();
    EXPECT_TRUE(enthaelt(p, "/usr/lib/wortfang ist nicht beschreibbar - weiche in den Nutzerordner aus")) << p.text();

    // Closed once its page stands, it leads to the panel, and what the program keeps goes to
    // the user's folder.
    ASSERT_TRUE(eventually([&] { return enthaelt(p, "[EINFUEHRUNG] Stand auf 1 gesetzt"); })) << p.text();
    ASSERT_TRUE(eventually([&] { return gespeichert().value("einfuehrungStand", 0) == 1; })) << gespeichert().dump(2);
    const auto fenster = platform::find_window_by_title(kEinfuehrung);
    ASSERT_TRUE(fenster);
    x_.request_close(static_cast<Window>(*fenster));
    ASSERT_TRUE(eventually([&] { return sichtbar(kHaupt); })) << "the panel did not come up\n" << p.text();
    ASSERT_TRUE(eventually([&] { return enthaelt(p, "[CMD] Registered main shortcut: Ctrl+Alt+D"); })) << p.text();

    std::this_thread::sleep_for(500ms);
    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] { return enthaelt(p, "[CMD] Started: "); })) << "no recording\n" << p.text();
    mikro_->play(audio_test::as_bytes(audio_test::german_speech()));
    ASSERT_TRUE(mikro_->wait_drained(20s));
    std::this_thread::sleep_for(300ms);
    xdotool("key ctrl+alt+d");
    ASSERT_TRUE(eventually([&] { return enthaelt(p, "[CMD] Stopped: "); })) << p.text();
    ASSERT_TRUE(eventually([&] { return enthaelt(p, "[STT] Fertig: "); }, 90s)) << p.text();
    EXPECT_TRUE(enthaelt(p, "[STT] Modell geladen: ggml-micro.bin")) << p.text();
    EXPECT_FALSE(wait_for_recording(aufnahmen_).empty()) << "no recording in " << aufnahmen_;
}

}  // namespace
