/*
 * Sends one finished recording to a remote recogniser and turns the answer into a command result.
 * Both commands build an Auftrag from their arguments and hand it to their own request function.
 * One posts the file as a form, shrunk first when it is too large, and takes the text out of the
 * answer; the other wraps the bytes as Base64 in a JSON body and passes on selected fields. They
 * differ in how they treat a refusal: the form path turns a bad status into an error, the relay
 * path returns it as a result carrying the status.
 */
#include "diktat/fernerkennung.hpp"

#include <glib.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/app.hpp"
#include "app/json_parse.hpp"
#include "app/log.hpp"
#include "audio/capture.hpp"
#include "audio/wav_writer.hpp"
#include "daten/dateien.hpp"
#include "net/backend.hpp"
#include "stt/audio_prep.hpp"

namespace fernerkennung {

namespace {

using app::CommandContext;
using app::CommandResult;
using app::json;
namespace fs = std::filesystem;
namespace log = app::log;

constexpr std::string_view kTarget = "wortfang::fernerkennung";

// Builds the whole file in memory: the header for one channel, then two bytes per sample, low byte
// first. One second at 16 kHz is 16000 samples and so 32000 data bytes after the header.
std::string als_wav(const std::vector<float>& proben) {
    const std::size_t daten_bytes = proben.size() * 2;
    const auto kopf = audio::wav_header(1, stt::kTargetRate, static_cast<std::uint32_t>(daten_bytes));
    std::string wav(kopf.begin(), kopf.end());
    wav.resize(kopf.size() + daten_bytes);
    char* ziel = wav.data() + kopf.size();
    for (float probe : proben) {
        // Made unsigned first, so that mask and shift work on the plain bit pattern: -2 becomes
        // 0xFFFE and is written as FE, FF.
        const auto wert = static_cast<std::uint16_t>(audio::from_f32(probe));
        *ziel++ = static_cast<char>(wert & 0xFF);
        *ziel++ = static_cast<char>(wert >> 8);
    }
    return wav;
}

// The recording as OpenAI gets it: the file's bytes, or above the service's limit the same
// sound as 16 kHz mono 16-bit WAV.
app::Result<std::string> aufnahme_fuer_openai(const std::string& datei) {
    std::error_code fehler;
    const auto groesse = fs::file_size(datei, fehler);
    // When the size cannot be read, file_size returns the largest possible value, so the error is
    // checked first; the plain read then reports what is wrong with the file. Exactly 26214400
    // bytes still goes unchanged.
    if (fehler || groesse <= kOpenaiHoechstBytes) return dateien::lesen(datei);
    auto proben = stt::load_wav_16k_mono(datei);
    if (!proben) return app::fail(proben.error());
    auto wav = als_wav(*proben);
    log::info(kTarget, "[TRANSCRIBE] Aufnahme mit " + std::to_string(groesse) + " Bytes ueber der Grenze von " +
                           std::to_string(kOpenaiHoechstBytes) + " Bytes - gesendet als 16 kHz mono mit " +
                           std::to_string(wav.size()) + " Bytes");
    return wav;
}

// {"audio": Base64 of the bytes, "language": …}. Written by hand: the encoding goes straight
// into the body, which for a long recording saves copying tens of megabytes twice.
std::string relay_koerper(std::string_view bytes, const std::optional<std::string>& sprache) {
    // The Base64 alphabet has neither quotes nor backslashes, so the audio needs no escaping. The
    // language does, and therefore goes through the JSON writer, which replaces invalid UTF-8
    // instead of throwing.
    constexpr std::string_view kAnfang = "{\"audio\":\"";
    std::string ende = "\"";
    if (sprache) ende += ",\"language\":" + json(*sprache).dump(-1, ' ', false, json::error_handler_t::replace);
    ende += '}';
    std::string koerper(kAnfang);
    // 10 bytes reserve (3 + 1) * 4 + 8 = 24 characters, of which the encoding uses 16.
    const std::size_t platz = (bytes.size() / 3 + 1) * 4 + 8;  // what step and close may write
    koerper.reserve(kAnfang.size() + platz + ende.size());
    koerper.resize(kAnfang.size() + platz);
    // Points into the string's own buffer: nothing may resize it until the encoder has closed.
    char* ziel = koerper.data() + kAnfang.size();
    gint zustand = 0;
    gint rest = 0;
    // The two state variables carry the bytes left over from an incomplete group of three into the
    // close call, which writes them with their padding. FALSE keeps line breaks out, which a JSON
    // string may not contain raw.
    gsize geschrieben = g_base64_encode_step(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), FALSE, ziel,
                                             &zustand, &rest);
    geschrieben += g_base64_encode_close(FALSE, ziel + geschrieben, &zustand, &rest);
    // Cuts off the unused room, so the closing quote follows the last Base64 character. The
    // capacity reserved above already covers the ending.
    koerper.resize(kAnfang.size() + geschrieben);
    koerper += ende;
    return koerper;
}

}  // namespace

app::Result<std::string> openai(const std::string& basis, const Auftrag& auftrag) {
    log::info(kTarget, "[TRANSCRIBE] Method: OpenAI API");
    log::info(kTarget, "[TRANSCRIBE] Starting transcription for: " + auftrag.datei);
    // Logs only whether a key was given, not the key.
    log::info(kTarget, std::string("[TRANSCRIBE] API key present: ") + (auftrag.zugang.empty() ? "false" : "true"));
    auto aufnahme = aufnahme_fuer_openai(auftrag.datei);
    if (!aufnahme) return app::fail("Failed to read audio file: " + aufnahme.error());
    auto client = http::Client::create(auftrag.frist);
    if (!client) return app::fail("HTTP-Client nicht erzeugbar: " + client.error());

    http::Request anfrage{
        basis + "/v1/audio/transcriptions", {"Authorization: Bearer " + auftrag.zugang}, {}, {}, auftrag.abbrechen};
    // The part carries a fixed file name, so the recording's local path stays out of the request.
    anfrage.form.push_back({"file", *aufnahme, "audio.wav", "audio/wav"});
    anfrage.form.push_back({"model", "whisper-1", std::nullopt, std::nullopt});
    if (auftrag.sprache) anfrage.form.push_back({"language", *auftrag.sprache, std::nullopt, std::nullopt});
    auto antwort = client->post(anfrage);
    if (!antwort) return app::fail("API request failed: " + antwort.error());

    // An answer has arrived, so from here its status decides: 200 goes on to the parser, 401 ends
    // here.
    if (antwort->status < 200 || antwort->status > 299) {
        // Its beginning says what went wrong; the rest would only fill the log (the page logs
        // the error as well) and the panel's status line.
        const auto text = log::excerpt(http::text(*antwort).value_or("Unknown error"));
        log::error(kTarget, "[TRANSCRIBE] API error " + std::to_string(antwort->status) + ": " + text);
        return app::fail("API error: " + text);
    }
    auto wert = app::parse_json(antwort->body);
    if (!wert) return app::fail("Failed to parse response: " + wert.error());
    // The type checks come before get, which would throw on a value that is not a string. An array
    // or {"text": null} ends in the error below, while an empty string is a valid result.
    if (wert->is_object()) {
        if (auto text = wert->find("text"); text != wert->end() && text->is_string()) {
            auto ergebnis = text->get<std::string>();
            log::info(kTarget, "[TRANSCRIBE] Success: " + std::to_string(ergebnis.size()) + " characters");
            return ergebnis;
        }
    }
    return app::fail("No text in response");
}

app::Result<json> endpunkt(const std::string& adresse, const Auftrag& auftrag) {
    log::info(kTarget, "[TRANSCRIBE] Method: Endpunkt");
    // Declared outside the block so that the raw recording is freed at its end: only the encoded
    // body, about a third larger, stays in memory during the request.
    std::string koerper;
    {
        auto aufnahme = dateien::lesen(auftrag.datei);
        if (!aufnahme) return app::fail("Aufnahme nicht lesbar: " + aufnahme.error());
        koerper = relay_koerper(*aufnahme, auftrag.sprache);
    }
    auto client = http::Client::create(auftrag.frist);
    if (!client) return app::fail("HTTP-Client nicht erzeugbar: " + client.error());
    const http::Request anfrage{adresse,
                                {"Authorization: Bearer " + auftrag.zugang, "Content-Type: application/json"},
                                koerper,
                                {},
                                auftrag.abbrechen};
    auto antwort = client->post(anfrage);
    if (!antwort) return app::fail("Endpunkt nicht erreichbar: " + antwort.error());

    // Only the fields the caller reads go on: the rest of the relay's object is of any size
    // and shape, and the result is copied and printed on its way to the page.
    json ergebnis = json::object();
    // An unreadable body is no error here: an answer of 200 with {"text": "Hallo", "x": [1]}
    // becomes {"text": "Hallo", "_status": 200}, and one that is no object gets a reason filled
    // in.
    const auto wert = app::parse_json(antwort->body);
    if (wert && wert->is_object()) {
        for (const char* feld : {"text", "grund"})
            if (auto it = wert->find(feld); it != wert->end() && it->is_string()) ergebnis[feld] = *it;
    } else {
        ergebnis["grund"] = "anbieter";
        // Other statuses are logged further down in any case; this warning covers a 200 that would
        // otherwise pass without a trace.
        if (!wert && antwort->status == 200)
            log::warn(kTarget, "[TRANSCRIBE] Endpunkt-Antwort nicht lesbar: " + log::excerpt(wert.error()));
    }
    ergebnis["_status"] = antwort->status;
    if (antwort->status != 200)
        log::warn(kTarget, "[TRANSCRIBE] Endpunkt antwortet " + std::to_string(antwort->status) + ": " +
                               log::excerpt(ergebnis.dump(-1, ' ', false, json::error_handler_t::replace)));
    return ergebnis;
}

namespace {

// Quitting waits for the workers: a request must not hold the program up for its deadline.
Auftrag auftrag_aus(app::App& app, const json& args, const char* zugang) {
    // `zugang` is the name of the argument that holds the credential, not the credential itself.
    // That argument and filePath must be present as strings; only the language may be missing. The
    // callback refers to app, which has to outlive the request.
    return {args["filePath"].get<std::string>(), args[zugang].get<std::string>(), app::optional_string(args, "language"),
            http::kDefaultDeadline, [&app] { return !app.runtime().accepting(); }};
}

CommandResult transcribe_audio(CommandContext& context, const json& args) {
    // Copies the address, and the state's lock ends with this statement, so nobody waits for it
    // while the request runs.
    const auto basis = context.app.state<backend::Konfiguration>().lock()->openai_url.text;
    auto text = openai(basis, auftrag_aus(context.app, args, "apiKey"));
    if (!text) return CommandResult::failure(text.error());
    return CommandResult::success(std::move(*text));
}

CommandResult transcribe_endpunkt(CommandContext& context, const json& args) {
    // A refusal by the relay passes as success here; the page recognises it by "_status".
    auto ergebnis = endpunkt(args["endpunkt"].get<std::string>(), auftrag_aus(context.app, args, "token"));
    if (!ergebnis) return CommandResult::failure(ergebnis.error());
    return CommandResult::success(std::move(*ergebnis));
}

}  // namespace

void register_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("transcribe_audio", transcribe_audio);
    dispatcher.set_handler("transcribe_endpunkt", transcribe_endpunkt);
}

}  // namespace fernerkennung
