// Local recognition without any model file, as a new user meets it with the real program: the
// panel says so from the start and its button opens the models folder (made when missing) in
// the desktop's file manager; a dictation ends with the error in the status line, not with a
// text to insert, and Enter starts the next recording; a model copied in meanwhile makes the
// notice go when the panel comes back. The notice is pictured in both themes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "panel_fixture.hpp"

namespace {

using namespace desktop_test;
using nlohmann::json;

// In the main window's page: whether the no-model notice is there, whenever that changes.
constexpr const char* kModellSonde = R"JS(
(() => {
  const w = window.__WORTFANG__;
  if (w.label !== 'main') return;
  let zuletzt = null;
  setInterval(() => {
    const da = document.querySelector('[aria-labelledby="modell-hinweis-titel"]') !== null;
    if (da !== zuletzt) w.log(3, 'TEST Modellhinweis ' + (da ? 'da' : 'weg'));
    zuletzt = da;
  }, 200);
})();
)JS";

class Modell : public PanelTest {
protected:
    Modell() : PanelTest("Vorher kopiert", std::string(kModellSonde) + kThemaSonde) { modelle_.clear(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PanelTest::SetUp());
        ASSERT_TRUE(mikrofon().ok());
    }

    // Once the panel has been drawn.
    void bilder(const std::string& name) {
        std::this_thread::sleep_for(1s);
        ASSERT_NO_FATAL_FAILURE(beide_themen("modell-" + name));
    }
};

TEST_F(Modell, OhneModellSagtDasPanelWasFehltUndDasDiktatEndetMitDemFehler) {
    const auto geoeffnet = dateimanager_einrichten();
    ASSERT_NO_FATAL_FAILURE(starten(json::object(), "ohne-modell"));
    const auto modelle = installation_->programm().parent_path() / "resources" / "models";
    ASSERT_TRUE(warten_auf("TEST Modellhinweis da")) << programm_->text();
    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    ASSERT_NO_FATAL_FAILURE(bilder("1-hinweis"));

    // The folder is made when it is missing and handed to the file manager.
    fs::remove_all(modelle);
    ASSERT_NO_FATAL_FAILURE(knopf_klicken("Modellordner öffnen"));
    ASSERT_TRUE(eventually([&] { return fs::exists(geoeffnet); }, 20s)) << "no file manager\n" << programm_->text();
    EXPECT_EQ(read_file(geoeffnet), modelle.string() + "\n");
    EXPECT_TRUE(fs::is_directory(modelle));

    // A dictation in the panel: its error is shown, not offered for inserting.
    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    xdotool("key Return");
    ASSERT_TRUE(warten_auf(kGestartet)) << programm_->text();
    std::this_thread::sleep_for(1s);
    xdotool("key Return");
    ASSERT_TRUE(warten_auf("TEST Meldung Fehler bei der Transkription: Kein Modell im models-Ordner gefunden."))
        << programm_->text();
    ASSERT_TRUE(eventually([&] { return panel_vorn(); }, 10s)) << "the error did not bring the panel forward";
    ASSERT_NO_FATAL_FAILURE(bilder("2-fehler"));
    const auto text = programm_->text();
    const auto knoepfe = text.substr(text.rfind("TEST Knoepfe "));
    EXPECT_EQ(knoepfe.find("Einfügen"), std::string::npos) << knoepfe;
    EXPECT_EQ(knoepfe.find("Kopieren"), std::string::npos) << knoepfe;
    EXPECT_EQ(ziel_->text(), "");

    // Enter starts the next recording; Escape ends it without recognition.
    xdotool("key Return");
    ASSERT_TRUE(warten_auf(kGestartet, 2)) << "Enter did not start again\n" << programm_->text();
    xdotool("key Escape");
    ASSERT_TRUE(warten_auf("[CMD] Stopped: ", 2)) << programm_->text();

    // A model copied into the folder meanwhile: the notice is gone when the panel comes back.
    fs::create_symlink(MIKRO_MODELL, modelle / "ggml-micro.bin");
    xdotool("windowactivate --sync " + std::to_string(ziel_->window()));
    ASSERT_NO_FATAL_FAILURE(panel_nach_vorn());
    EXPECT_TRUE(warten_auf("TEST Modellhinweis weg", 1, 20s)) << programm_->text();
}

}  // namespace
