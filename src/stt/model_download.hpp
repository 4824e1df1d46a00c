#pragma once

// Downloading the catalogue's models into the download folder, and removing installed ones.
//
// A download's way: modell_herunterladen (worker) -> the file's cancel flag goes into the
// running set (a second download of the same file is refused) -> download_model on the
// blocking pool: GET into "{datei}.part", resumed with a range request when a part is there
// (a server answering 200 instead starts it from zero) -> size against the server's length,
// SHA-1 against the catalogue or, without a sum, a load with whisper -> rename into place. A
// failed check deletes the part; a cancel or a broken connection keeps it for the next try.
// Events "modell-download" report it; exactly one of fertig/fehler/abgebrochen ends it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/dispatcher.hpp"
#include "app/result.hpp"

namespace stt {

// The downloads running now, by file name, with their cancel flags.
struct DownloadSlots {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> running;
};

struct DownloadProgress {
    std::uint64_t bytes = 0;  // in the part file, including what an earlier try left
    std::uint64_t total = 0;  // the file's length as the server announced it; 0 unknown
    std::uint64_t bytes_per_second = 0;
};

struct DownloadJob {
    std::string file;
    std::string url;
    std::filesystem::path folder;
    std::optional<std::string> sha1;  // lower-case hex; none: checked by loading it
    std::function<bool()> cancelled;
    std::function<void(const DownloadProgress&)> running;  // at most four times a second
    std::function<void()> checking;                        // once, when the check begins
};

// Blocks for the whole download (not on the main thread); the error is the command's German
// text. Returns the installed file's path.
app::Result<std::filesystem::path> download_model(const DownloadJob& job);

// A plain file name: not empty, no path separator, no "..", no NUL.
bool plain_file_name(const std::string& name);

// Asks every running download to stop, as the program does when it ends; each keeps its part.
void cancel_downloads(app::App& app);

void register_download_handlers(app::Dispatcher& dispatcher);

}  // namespace stt
