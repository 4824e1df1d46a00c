/*
 * Holds the command and event contract as tables: a command row gives its arguments, their types
 * and the thread it runs on. build fills the table through small shape helpers, command_catalogue
 * keeps the single copy, and catalogue_json exports it for the views. The dispatcher reads the
 * same table to check arguments and choose a thread, so changing a row changes both the checking
 * and the exported contract.
 */
#include "app/catalogue.hpp"

namespace app {

namespace {

// A shape made without the third value is required, since ArgShape::optional defaults to false.
// The helpers ending in _opt set it, and the dispatcher then accepts a missing key as well as
// null. The key is stored as a view, so pass a literal or other text that outlives the catalogue.
ArgShape str(std::string_view key) { return {key, ArgType::String}; }
ArgShape str_opt(std::string_view key) { return {key, ArgType::String, true}; }
ArgShape boolean(std::string_view key) { return {key, ArgType::Boolean}; }
ArgShape bool_opt(std::string_view key) { return {key, ArgType::Boolean, true}; }
ArgShape number(std::string_view key) { return {key, ArgType::Number}; }
ArgShape u32(std::string_view key) { return {key, ArgType::U32}; }
ArgShape u32_opt(std::string_view key) { return {key, ArgType::U32, true}; }
ArgShape i32(std::string_view key) { return {key, ArgType::I32}; }
ArgShape i32_opt(std::string_view key) { return {key, ArgType::I32, true}; }
// Needs a JSON integer: 5 passes, while 5.0 is stored as a float and rejected; number takes both.
ArgShape integer(std::string_view key) { return {key, ArgType::Integer}; }
ArgShape int_opt(std::string_view key) { return {key, ArgType::Integer, true}; }

// Every guard limit may be left out; an absent one means "off".
ArgShape schutz() {
    // The object itself may be missing too. When it is sent, the dispatcher checks its fields and
    // names them by path, so a text in hoechstdauerS is reported as 'schutz.hoechstdauerS'.
    return {"schutz", ArgType::Object, true,
            {u32_opt("stillesMikrofonS"), u32_opt("stilleNachSpracheS"), u32_opt("hoechstdauerS")}};
}

// transcribe_local's own arguments, for recognising the recording at its pauses.
ArgShape erkennung() {
    // Mirrors the transcribe_local row without filePath; an option added there is type-checked
    // here only if this list gains it as well.
    return {"erkennung", ArgType::Object, true,
            {str_opt("model"), str_opt("language"), str_opt("initialPrompt"), bool_opt("stilleKuerzen")}};
}

// Commands marked M take turns on the main thread and hold it up while they run, which is why slow
// work such as transcription is marked T.
constexpr Runs M = Runs::Main;
constexpr Runs T = Runs::Worker;

// A row alone makes a command callable: until set_handler replaces it, the dispatcher's
// placeholder answers that it is not available. The reverse fails, since set_handler treats a name
// without a row as fatal. Names must be unique, because the dispatcher keeps the first row of a
// name while the JSON would list both.
std::vector<CommandShape> build() {
    return {
        // Recording
        {"start_recording",
         {str_opt("deviceName"), str("outputDir"), schutz(), u32_opt("verstaerkung"), erkennung()},
         M},
        {"stop_recording", {}, M},
        {"is_recording", {}, M},
        {"get_audio_devices", {}, M},
        {"get_default_recordings_dir", {}, M},
        {"get_file_size", {str("path")}, M},
        // Text output
        {"text_einfuegen", {bool_opt("wiederherstellen"), bool_opt("verstecken"), str_opt("sperrliste")}, T},
        {"zwischenablage_sichern", {}, M},
        // Recognition
        {"transcribe_local",
         {str("filePath"), str_opt("model"), str_opt("language"), str_opt("initialPrompt"),
          bool_opt("stilleKuerzen")},
         T},
        {"stt_unload", {}, M},
        {"stt_cancel", {}, M},
        {"stt_available_models", {}, M},
        {"modellordner_oeffnen", {}, M},
        {"stt_preload", {str_opt("model")}, T},
        {"stt_benchmark", {}, T},
        // Model downloads: the catalogue reads folders, a download waits on the blocking pool.
        {"modelle_katalog", {}, T},
        {"modell_herunterladen", {str("datei")}, T},
        {"modell_download_abbrechen", {str("datei")}, M},
        {"modell_loeschen", {str("datei")}, M},
        {"transcribe_audio", {str("filePath"), str("apiKey"), str_opt("language")}, T},
        {"transcribe_endpunkt", {str("filePath"), str("endpunkt"), str("token"), str_opt("language")}, T},
        // Shortcuts and dictation mode
        {"update_global_shortcut",
         {str("shortcut"), str_opt("focusShortcut"), str_opt("cancelShortcut"), str_opt("screenshotShortcut"),
          str_opt("textAnalyseShortcut"), str_opt("aufnahmeModus")},
         T},
        {"set_dictation_mode", {boolean("enabled")}, M},
        {"get_dictation_mode", {}, M},
        {"save_foreground_window", {}, M},
        {"kuerzel_aussetzen", {}, M},
        {"kuerzel_fortsetzen", {}, M},
        // Voice actions
        {"execute_voice_action", {str("actionType"), str("payload")}, T},
        {"log_voice_cmd", {str("message")}, M},
        {"set_shell_befehle_erlaubt", {boolean("erlaubt")}, M},
        // Settings, backups, reset
        {"einstellungen_lesen", {}, M},
        {"einstellungen_schreiben", {str("inhalt")}, M},
        {"richtlinie_lesen", {}, M},
        {"sicherungen_auflisten", {}, M},
        {"sicherung_wiederherstellen", {str("endung")}, M},
        {"export_schreiben", {str("pfad"), str("inhalt")}, M},
        {"import_lesen", {str("pfad")}, M},
        {"werksreset", {str_opt("aufnahmenOrdner")}, M},
        // History
        {"verlauf_aufnahme_speichern",
         {str("datei"), str("aufgenommenAm"), number("dauerSekunden"), integer("groesseBytes")},
         M},
        {"verlauf_transkript_speichern",
         {integer("aufnahmeId"), str("text"), str_opt("sprache"), str("erstelltAm")},
         M},
        {"verlauf_lesen", {int_opt("limit")}, M},
        {"verlauf_loeschen", {integer("id")}, M},
        {"verlauf_statistik", {str_opt("seit")}, M},
        {"verlauf_tage", {str("seit"), str("bis")}, M},
        {"verlauf_ordner_oeffnen", {integer("id")}, M},
        // Storage
        {"datenordner_pfad", {}, M},
        {"aufnahmen_aufraeumen", {str("verzeichnis"), u32("tage"), bool_opt("letzteBehalten")}, M},
        // Floating button
        {"schwebeknopf_zeigen", {i32_opt("x"), i32_opt("y")}, T},
        {"schwebeknopf_verstecken", {}, T},
        {"schwebeknopf_zustand", {boolean("nimmtAuf")}, T},
        {"schwebeknopf_geklickt", {}, T},
        {"schwebeknopf_abgelegt", {i32("x"), i32("y")}, T},
        {"schwebeknopf_position", {}, T},
        // Recording indicator
        {"aufnahmeanzeige_zeigen", {str_opt("position"), str_opt("groesse"), str_opt("stil")}, T},
        {"aufnahmeanzeige_arbeit", {}, T},
        {"aufnahmeanzeige_ergebnis", {str_opt("position"), str_opt("groesse"), str("text"), bool_opt("zwischenablage")}, T},
        {"aufnahmeanzeige_verstecken", {}, T},
        // Screenshot
        {"start_screenshot_flow", {}, M},
        {"get_screenshot_base64", {}, M},
        // On a worker: decoding and encoding a large screen would hold up the windows.
        {"crop_and_finish", {u32("x"), u32("y"), u32("w"), u32("h")}, T},
        {"cancel_screenshot", {}, M},
        // Windows and tray
        {"show_main_window", {boolean("minimized")}, M},
        {"focus_main_window", {}, M},
        {"ensure_focus", {}, T},
        {"set_window_bounds", {number("x"), number("y"), number("width"), number("height")}, M},
        {"set_tray_icon", {boolean("recording")}, M},
        {"sync_theme", {str("theme")}, M},
        {"open_settings_window", {str_opt("tab")}, M},
        {"close_settings_window", {}, M},
        {"get_pending_settings_tab", {}, M},
        {"erststart_oeffnen", {bool_opt("nachholen")}, M},
        {"erststart_fertig", {}, M},
        {"einfuehrung_oeffnen", {}, M},
        {"einfuehrung_fertig", {}, M},
        {"open_log_dir", {}, M},
        {"oeffne_extern", {str("url")}, T},
    };
}

}  // namespace

namespace {

// These words are part of the exported contract, so renaming one changes what the views are
// checked against. Without a default case, compilers can warn when a new ArgType is not handled;
// the last return serves values outside the enum.
std::string_view type_name(ArgType type) {
    switch (type) {
    case ArgType::String: return "string";
    case ArgType::Boolean: return "boolean";
    case ArgType::Number: return "number";
    case ArgType::U32: return "u32";
    case ArgType::I32: return "i32";
    case ArgType::Integer: return "integer";
    case ArgType::Object: return "object";
    }
    return "unknown";
}

// Calls itself for object arguments, so nested shapes appear inside their parent. schutz becomes
// an entry of type "object" with optional true and a fields array of three u32 entries; other
// types get no fields key.
nlohmann::ordered_json args_json(const std::vector<ArgShape>& args) {
    // Starts as an explicit array so that a command without arguments exports [] and not null.
    auto list = nlohmann::ordered_json::array();
    for (const auto& arg : args) {
        nlohmann::ordered_json entry = {{"key", arg.key}, {"type", type_name(arg.type)}, {"optional", arg.optional}};
        if (arg.type == ArgType::Object) entry["fields"] = args_json(arg.fields);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

// Built once on the first call, even if several threads arrive together. The dispatcher keeps
// pointers to the elements and views of their names, so the vector must not change afterwards.
const std::vector<CommandShape>& command_catalogue() {
    static const std::vector<CommandShape> catalogue = build();
    return catalogue;
}

// Serves the exported contract only: the event bus does not compare names with it, so an unlisted
// event is still sent and is merely absent from the JSON.
const std::vector<std::string_view>& event_catalogue() {
    static const std::vector<std::string_view> events = {
        "start-background-recording", "global-shortcut-stop-recording", "global-shortcut-cancel",
        "navigate-view", "navigate-tab", "erststart-fertig", "screenshot-crop-ready",
        "stt-model-fallback", "stt-progress", "modell-download", "aufnahme-schutz", "knopf-verschoben", "knopf-zustand",
        "aufnahme-start", "aufnahme-stop", "anzeige-arbeit", "anzeige-ergebnis", "anzeige-aussehen",
        "theme-changed",
        "einfuegen-gelesen",
    };
    return events;
}

nlohmann::ordered_json catalogue_json() {
    auto commands = nlohmann::ordered_json::array();
    for (const auto& command : command_catalogue()) {
        commands.push_back({{"name", command.name},
                            {"runs", command.runs == Runs::Main ? "main" : "worker"},
                            {"args", args_json(command.args)}});
    }
    auto events = nlohmann::ordered_json::array();
    for (auto event : event_catalogue()) events.push_back(event);
    return {{"commands", std::move(commands)}, {"events", std::move(events)}};
}

}  // namespace app
