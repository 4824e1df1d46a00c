#pragma once

// Recognition by a remote service: OpenAI's audio interface with the administrator's key, or
// the relay on the hosted backend with the session's access token. A call reads the recording,
// sends it in one request and reports what came back; what follows a refusal (the local
// engine) is the caller's decision.
//
//   transcribe_audio    -> openai(openai_url, auftrag)  -> the text as the service sent it
//   transcribe_endpunkt -> endpunkt(url, auftrag)       -> the relay's text or reason plus "_status"
//
// Both block their thread for up to the deadline: worker threads only, never the main thread.
// As commands they end a request under way within about a second once the program is quitting.
// They keep nothing between calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "app/result.hpp"
#include "net/http.hpp"

namespace fernerkennung {

// OpenAI refuses larger files. A larger recording goes as 16 kHz mono 16-bit, what the
// recogniser works on anyway; up to this size the file goes unchanged.
inline constexpr std::uintmax_t kOpenaiHoechstBytes = 25 * 1024 * 1024;

struct Auftrag {
    std::string datei;                   // the WAV file of the recording
    std::string zugang;                  // API key or access token; empty still sends "Bearer "
    std::optional<std::string> sprache;  // sent only when given
    std::chrono::milliseconds frist = http::kDefaultDeadline;
    std::function<bool()> abbrechen;  // asked while the request is under way; true ends it
};

// POST to "{basis}/v1/audio/transcriptions" as a multipart form. The text is returned as it
// came; any failure, a status outside 200…299 included, is one error text.
app::Result<std::string> openai(const std::string& basis, const Auftrag& auftrag);

// POST of the recording in Base64 to the relay address. Every answer is a result, whatever
// its status: the relay's string fields `text` and `grund` (or {"grund": "anbieter"} when it
// sent no object, or one nested too deep) with `_status` added. Errors only when the file
// cannot be read or no answer arrives (a body over the client's limit counts as none).
app::Result<app::json> endpunkt(const std::string& adresse, const Auftrag& auftrag);

void register_handlers(app::Dispatcher& dispatcher);

}  // namespace fernerkennung
