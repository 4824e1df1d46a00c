/*
 * Fetches speech models into a folder, checks them, and serves the commands that list, download,
 * cancel and delete them. A download command enters its file name and a cancel flag in a shared
 * table, runs download_model, and takes the entry out again before it sends the end event. Bytes
 * go into a ".part" file beside the target, which a later attempt can continue; the final name
 * appears after length and content have been checked. The table's mutex guards the entries, while
 * the flags are atomics that the transfer polls. Deleting a model is refused while its name is in
 * the table.
 */
#include "stt/model_download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include "app/app.hpp"
#include "app/log.hpp"
#include "app/sha1.hpp"
#include "app/text.hpp"
#include "net/backend.hpp"
#include "net/http.hpp"
#include "stt/model_catalogue.hpp"
#include "stt/recognizer.hpp"
#include "stt/whisper_api.hpp"

namespace stt {

namespace {

namespace fs = std::filesystem;
namespace log = app::log;
using app::CommandContext;
using app::CommandResult;
using app::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kTarget = "wortfang::modelle";
// Spacing of the progress events while bytes flow: at most about four a second, however small the
// pieces arrive.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// Where a log line says the file comes from: scheme, host and port, never a path or a user name.
std::string origin_of(const std::string& url) { return backend::ursprung(url).value_or("(keine http(s)-Adresse)"); }

// A missing file and an empty one both count as 0, which lets callers ask about a part that may
// not exist without a separate test.
std::uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// "bytes 100-199/200": the first byte and the whole length (0 when given as "*").
std::optional<std::pair<std::uint64_t, std::uint64_t>> content_range(const std::string& value) {
    unsigned long long first = 0, last = 0, total = 0;
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total) == 3) return std::pair{first, total};
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/*", &first, &last) == 2) return std::pair{first, 0ull};
    return std::nullopt;
}

// None when the header is missing or does not start with a number; download_model turns that into
// a total of 0, meaning the length is unknown.
std::optional<std::uint64_t> content_length(const http::Response& head) {
    const auto value = head.header("Content-Length");
    if (!value) return std::nullopt;
    unsigned long long length = 0;
    if (std::sscanf(value->c_str(), "%llu", &length) != 1) return std::nullopt;
    return length;
}

// Sole owner of the part's descriptor. It cannot be copied, because two owners would close the
// same descriptor twice. The destructor covers the early returns; close_synced is for the path
// where the outcome of closing matters.
class PartFile {
public:
    explicit PartFile(int fd) : fd_(fd) {}
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    int fd() const { return fd_; }

    // Empty again, for a download that starts from zero; the error text when that failed.
    std::optional<std::string> restart() {
        // Truncating does not move the write position. Without the seek, a write after 1000
        // discarded bytes would land at 1000 again and leave a hole of zeros in front of it.
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return std::strerror(errno);
        return std::nullopt;
    }
    // A write may take less than it was given: of 16 bytes with 10 taken, the loop goes round
    // again with the last 6. An interrupted write is repeated; other errors end the loop with
    // their text, and what was written before stays in the file.
    std::optional<std::string> append(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::strerror(errno);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }
    std::optional<std::string> close_synced() {
        const bool synced = ::fsync(fd_) == 0;
        // Saved at once, since the close below can overwrite errno. When the sync failed, its
        // error is the one reported, otherwise that of the close.
        const int error = errno;
        const bool closed = ::close(fd_) == 0;
        // Marked as gone even when closing failed, so the destructor does not close the number a
        // second time; by then it may belong to another file.
        fd_ = -1;
        if (!synced || !closed) return std::strerror(synced ? errno : error);
        return std::nullopt;
    }

private:
    int fd_;
};

// Why a downloaded file cannot serve as a model; none when whisper loads it. Without the
// library nothing can be judged: the size check alone stands.
std::optional<std::string> load_check(const fs::path& path, const std::string& file) {
    if (auto api = whisper::api(); !api) {
        log::warn(kTarget, "[MODELLE] Ladeprobe nicht moeglich (" + api.error() + ") - " + file + " nur nach Groesse geprueft");
        return std::nullopt;
    }
    // Judges the part under its temporary name, before the rename. The model is loaded in full and
    // dropped again, so the check needs the time and memory of a real load.
    auto model = load_model(path.string());
    if (!model) return model.error();
    return std::nullopt;  // the context goes with the last reference, here
}

}  // namespace

bool plain_file_name(const std::string& name) {
    // The length 3 is spelled out so that the NUL belongs to the forbidden characters; without it
    // the string would end before it. Two dots in a row are refused anywhere, so "a..b" fails as
    // well as "..".
    return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Continues or starts the part, checks it and renames it to its final name, which is returned.
// Runs on the calling thread until the transfer is over and calls the job's callbacks from inside
// it. Transfer and write errors keep a part that has bytes in it, so the next call can go on from
// there; a wrong length, a wrong sum or a model that does not load deletes it, because continuing
// such a file could not mend it.
app::Result<fs::path> download_model(const DownloadJob& job) {
    const fs::path part = job.folder / (job.file + ".part");
    const fs::path target = job.folder / job.file;
    auto client = http::Client::create();
    if (!client) return app::fail("Download fehlgeschlagen: " + client.error());
    // Opened without O_TRUNC, so the bytes of an earlier attempt survive.
    const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return app::fail(std::string("Modellordner nicht beschreibbar: ") + std::strerror(errno));
    PartFile file(fd);
    // An empty part says nothing worth keeping: it goes with a failure.
    auto fail_keeping_part = [&](std::string error) -> app::Result<fs::path> {
        if (file_size_or_zero(part) == 0) {
            std::error_code ignored;
            fs::remove(part, ignored);
        }
        return app::fail(std::move(error));
    };
    auto discard = [&](std::string error) -> app::Result<fs::path> {
        std::error_code ignored;
        fs::remove(part, ignored);
        return app::fail(std::move(error));
    };

    const auto started = Clock::now();
    std::uint64_t written = 0;
    std::uint64_t total = 0;
    http::Response answer;
    // Runs at most twice: the only way round again is the continue below, which asks for attempt
    // 0. The second pass finds an emptied part and so requests the file without a range.
    for (int attempt = 0;; ++attempt) {
        // Gives the length of the part and also puts the write position behind it, where append
        // goes on.
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const std::uint64_t offset = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        written = offset;
        total = 0;
        std::optional<std::string> write_error;
        bool range_refused = false;
        auto last_report = Clock::now();
        std::uint64_t last_bytes = written;

        // Set once a usable header has come in. Until then report stays silent, since neither the
        // total nor the starting point is settled.
        bool answered = false;
        // Also while nothing arrives (curl asks about cancelling at least once a second), so a
        // stalled download shows where it stands and a speed of zero.
        const auto report = [&] {
            // The speed covers just the time since the last report: 1000000 bytes in 0.25 s give
            // 4000000 per second. The interval test also keeps the divisor from being zero.
            const auto now = Clock::now();
            if (!answered || now - last_report < kProgressInterval) return;
            const double seconds = std::chrono::duration<double>(now - last_report).count();
            if (job.running)
                job.running({written, total, static_cast<std::uint64_t>(static_cast<double>(written - last_bytes) / seconds)});
            last_report = now;
            last_bytes = written;
        };

        http::Fetch fetch;
        fetch.url = job.url;
        if (offset > 0) fetch.from = offset;
        fetch.cancelled = [&] {
            report();
            return job.cancelled && job.cancelled();
        };
        fetch.on_head = [&](const http::Response& head) {
            if (head.status == 206) {
                const auto range = content_range(head.header("Content-Range").value_or(""));
                // The answer has to begin exactly where the part ends. With 1000 bytes on disk,
                // "bytes 1000-4999/5000" fits and sets the total to 5000; a range from 0 would
                // append the beginning of the file a second time.
                if (!range || range->first != offset) {
                    range_refused = true;
                    return false;
                }
                total = range->second;
            } else if (head.status >= 200 && head.status < 300) {
                // A plain success to a range request means the whole file is coming, so the old
                // bytes have to go before the first new ones are appended.
                if (offset > 0) {
                    log::info(kTarget, "[MODELLE] Server setzt nicht fort - " + job.file + " beginnt von vorn");
                    if ((write_error = file.restart())) return false;
                    // Both go back together: report subtracts them as unsigned numbers, and an old
                    // last_bytes above written would wrap to a huge speed.
                    written = last_bytes = 0;
                }
                // Here the length is that of the whole file, as the transfer starts at zero. For a
                // 206 it would be the remaining part only, which is why that branch takes the
                // total from the range.
                total = content_length(head).value_or(0);
            } else {
                return true;  // the status decides below
            }
            if (job.running) job.running({written, total, 0});
            last_report = Clock::now();
            answered = true;
            return true;
        };
        fetch.on_body = [&](std::string_view bytes) {
            // The bytes count as written after append has succeeded, so the progress shown does
            // not run ahead of the file.
            if ((write_error = file.append(bytes))) return false;
            written += bytes.size();
            report();
            return true;
        };

        log::info(kTarget, "[MODELLE] Download: " + job.file + " von " + origin_of(job.url) +
                               (offset > 0 ? " ab Byte " + std::to_string(offset) : std::string()));
        auto result = client->fetch(fetch);
        // Cancelling and write errors are looked at before the result itself, because they are the
        // cause when the transfer was stopped from here, and the user should read that cause
        // instead of a general transfer error.
        if (job.cancelled && job.cancelled()) return fail_keeping_part("Download abgebrochen");
        if (write_error) return fail_keeping_part("Modellordner nicht beschreibbar: " + *write_error);
        // A part the server cannot continue (it starts elsewhere, or lies past the file's end):
        // once more from zero.
        const bool unusable_part = range_refused || (result && result->status == 416 && offset > 0);
        if (unusable_part && attempt == 0) {
            log::info(kTarget, "[MODELLE] Teildatei nicht fortsetzbar - " + job.file + " beginnt von vorn");
            if (auto error = file.restart()) return fail_keeping_part("Modellordner nicht beschreibbar: " + *error);
            continue;
        }
        if (!result) return fail_keeping_part("Download fehlgeschlagen: " + result.error());
        answer = std::move(*result);
        break;
    }
    if (answer.status < 200 || answer.status >= 300)
        return fail_keeping_part("Server antwortet mit HTTP " + std::to_string(answer.status));
    // The transfer is over; what follows (on disk for sure, the right length and content) is the check.
    if (job.checking) job.checking();
    // Flushed and closed before the checks and the rename, so the final name is not given to data
    // the system still failed to write.
    if (auto error = file.close_synced()) return fail_keeping_part("Modellordner nicht beschreibbar: " + *error);
    const std::uint64_t size = file_size_or_zero(part);
    // Compares what is on disk with what the server announced, not with the catalogue's rounded
    // size. A total of 0 means no length was given, and the test is left out.
    if (total != 0 && size != total) {
        log::warn(kTarget, "[MODELLE] " + job.file + ": " + std::to_string(size) + " statt " + std::to_string(total) + " Bytes");
        return discard("Größe stimmt nicht – die Datei wurde verworfen");
    }
    if (job.sha1) {
        auto sum = app::sha1_of_file(part);
        // A failed read says nothing about the content, so the part is kept here; a sum that
        // differs condemns it below.
        if (!sum) return fail_keeping_part("Download fehlgeschlagen: " + sum.error());
        if (*sum != *job.sha1) {
            log::warn(kTarget, "[MODELLE] " + job.file + ": Pruefsumme " + *sum + " statt " + *job.sha1);
            return discard("Prüfsumme stimmt nicht – die Datei wurde verworfen");
        }
    } else if (auto unloadable = load_check(part, job.file)) {
        log::warn(kTarget, "[MODELLE] " + job.file + ": " + *unloadable);
        return discard("Modell lässt sich nicht laden – die Datei wurde verworfen");
    }
    std::error_code ec;
    // Both names lie in the same folder, so the rename replaces an existing target in one step and
    // nobody sees a half-written model under the final name.
    fs::rename(part, target, ec);
    if (ec) return fail_keeping_part("Modellordner nicht beschreibbar: " + ec.message());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    log::info(kTarget, "[MODELLE] Fertig: " + job.file + ", " + std::to_string(size) + " Bytes in " + std::to_string(ms) + " ms");
    return target;
}

// Sets the flag of each running download and returns without waiting. The transfers notice it at
// their next poll and leave the table through their own finish. The handle to the table is copied
// out of the state first, so the state is not held while the entries are walked.
void cancel_downloads(app::App& app) {
    auto slots = app.state<SttState>().lock()->downloads;
    std::lock_guard lock(slots->mutex);
    for (auto& [file, flag] : slots->running) {
        flag->store(true);
        log::info(kTarget, "[MODELLE] Abbruch angefordert: " + file);
    }
}

namespace {

// The one shape of a "modell-download" event. The state is "laeuft", "pruefen", "fertig",
// "abgebrochen" or "fehler"; the error is null except in the last two, and a total of 0 tells the
// listener that the length is unknown.
json event(const std::string& file, const DownloadProgress& progress, const char* zustand,
           const std::optional<std::string>& fehler = std::nullopt) {
    return {{"datei", file},
            {"bytes", progress.bytes},
            {"gesamt", progress.total},
            {"bytesProSekunde", progress.bytes_per_second},
            {"zustand", zustand},
            {"fehler", fehler ? json(*fehler) : json(nullptr)}};
}

// Lists the catalogue in its own order, then installed models that are not in it. Entries are put
// together from the folders at each call, so a finished, deleted or half-loaded file shows up
// without any cache to refresh.
CommandResult modelle_katalog(CommandContext& context, const json&) {
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    const auto installed = list_models(*folders);
    const auto download = download_folder_path(*folders);
    std::set<std::string> running;
    {
        auto slots = context.app.state<SttState>().lock()->downloads;
        std::lock_guard lock(slots->mutex);
        // The names are copied so that the table is free again before the file sizes are read; a
        // slow disk then does not hold up starting or cancelling.
        for (const auto& entry : slots->running) running.insert(entry.first);
    }
    // Files in the user's folder or in the folder downloads go to are the program's to delete.
    auto deletable = [&](const fs::path& path) {
        const auto folder = path.parent_path();
        return (download && folder == *download) || (folders->user && folder == *folders->user);
    };
    auto entry = [&](const std::string& file, const ModelFile* copy, std::uint64_t size, std::optional<std::string_view> sha1,
                     std::string_view description) {
        return json{{"datei", file},
                    {"groesse", copy ? file_size_or_zero(copy->path) : size},
                    {"sha1", sha1 ? json(std::string(*sha1)) : json(nullptr)},
                    {"beschreibung", std::string(description)},
                    {"installiert", copy != nullptr},
                    {"loeschbar", copy != nullptr && deletable(copy->path)},
                    {"teilBytes", download ? file_size_or_zero(*download / (file + ".part")) : 0},
                    {"laeuft", running.count(file) > 0}};
    };
    auto installed_copy = [&](std::string_view file) -> const ModelFile* {
        // The pointer leads into installed, which must stay unchanged until the entries are built.
        // With several copies of one name the first in the list counts.
        for (const auto& model : installed)
            if (model.name == file) return &model;
        return nullptr;
    };
    json models = json::array();
    for (const auto& model : model_catalogue()) {
        const std::string file(model.file);
        models.push_back(entry(file, installed_copy(file), model.size, model.sha1, model.description));
    }
    // These have no known sum or description. Their size of 0 is not shown, because entry has a
    // copy to measure.
    for (const auto& model : installed)
        if (!find_in_catalogue(model.name)) models.push_back(entry(model.name, &model, 0, std::nullopt, ""));
    return CommandResult::success({{"modelle", std::move(models)},
                                   {"empfohlen", std::string(recommended_model(thread_count()))},
                                   {"ordner", download ? download->string() : std::string()}});
}

// Runs one download from the claim on its name to its end event and answers when it is over. Only
// catalogue names are accepted, as the name becomes part of both the address and the path on disk.
CommandResult modell_herunterladen(CommandContext& context, const json& args) {
    auto& app = context.app;
    const std::string file = args["datei"].get<std::string>();
    const CatalogueModel* model = plain_file_name(file) ? find_in_catalogue(file) : nullptr;
    if (!model) return CommandResult::failure("Unbekanntes Modell: " + file);
    auto slots = app.state<SttState>().lock()->downloads;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(slots->mutex);
        // Looking and entering are one step under the lock, so two commands for the same model
        // cannot both write to the same part.
        if (!slots->running.emplace(file, flag).second) return CommandResult::failure("Dieses Modell wird bereits geladen");
    }

    // From here on exactly one end event goes out, with the command's own error.
    std::mutex progress_mutex;
    // The latest progress, kept so that the checking and end events can repeat the byte counts.
    // The callbacks and finish reach it under progress_mutex and send their events after letting
    // go of it.
    DownloadProgress last;
    // Every way out after the claim has to pass through here; a plain return would leave the name
    // in the table and block the model for later downloads. The entry goes before the event is
    // sent, so a listener that asks for the catalogue in response no longer finds the model
    // running.
    auto finish = [&](app::Result<fs::path> outcome) {
        {
            std::lock_guard lock(slots->mutex);
            slots->running.erase(file);
        }
        DownloadProgress end;
        {
            std::lock_guard lock(progress_mutex);
            end = last;
        }
        end.bytes_per_second = 0;
        if (outcome) {
            // Taken from the finished file, so both numbers agree even when the server gave no
            // length.
            end.bytes = end.total = file_size_or_zero(*outcome);
            app.events().emit_all("modell-download", event(file, end, "fertig"));
            return CommandResult::success({{"datei", file}});
        }
        // Cancelling is recognised by this exact text, which download_model and the shutdown
        // branch below also use. The wording has to change in all three places together.
        const bool cancelled = outcome.error() == "Download abgebrochen";
        if (cancelled) {
            log::info(kTarget, "[MODELLE] Abgebrochen: " + file + " bei " + std::to_string(end.bytes) + " Bytes");
        } else {
            log::warn(kTarget, "[MODELLE] Fehlgeschlagen: " + file + ": " + outcome.error());
        }
        app.events().emit_all("modell-download", event(file, end, cancelled ? "abgebrochen" : "fehler", outcome.error()));
        return CommandResult::failure(outcome.error());
    };

    auto folders = known_model_folders();
    if (!folders) return finish(app::fail("Modellordner nicht beschreibbar: " + folders.error()));
    auto folder = download_folder(*folders);
    if (!folder) return finish(app::fail("Modellordner nicht beschreibbar: " + folder.error()));
    const std::string source = app.state<backend::Konfiguration>().lock()->modellquelle.text;

    DownloadJob job;
    job.file = file;
    job.url = source + "/" + file;
    job.folder = *folder;
    if (model->sha1) job.sha1 = std::string(*model->sha1);
    // Captured by value: the job holds its own share of the flag, independent of the table's
    // entry.
    job.cancelled = [flag] { return flag->load(); };
    // This and checking refer to locals of this function, so the job must not outlive the wait
    // below.
    job.running = [&](const DownloadProgress& progress) {
        {
            std::lock_guard lock(progress_mutex);
            last = progress;
        }
        app.events().emit_all("modell-download", event(file, progress, "laeuft"));
    };
    // Sent once the transfer is over: syncing, hashing or loading a large model can take a while
    // in which no bytes arrive, and the state "pruefen" with a speed of zero accounts for it.
    job.checking = [&] {
        DownloadProgress now;
        {
            std::lock_guard lock(progress_mutex);
            now = last;
        }
        now.bytes_per_second = 0;
        app.events().emit_all("modell-download", event(file, now, "pruefen"));
    };
    // Exceptions are turned into outcomes as well, so the name is released and the end event still
    // goes out. A shutdown is reported as a cancellation, not as an error.
    try {
        return finish(app.runtime().wait_on_blocking([&] { return download_model(job); }));
    } catch (const app::ShuttingDown&) {
        return finish(app::fail("Download abgebrochen"));
    } catch (const std::exception& e) {
        return finish(app::fail(std::string("Download fehlgeschlagen: ") + e.what()));
    }
}

// Only asks: the entry stays until the download itself ends, and until then a new start of the
// same model is refused. A name that is not running is no error, since the download may have
// finished just before.
CommandResult modell_download_abbrechen(CommandContext& context, const json& args) {
    const std::string file = args["datei"].get<std::string>();
    auto slots = context.app.state<SttState>().lock()->downloads;
    std::lock_guard lock(slots->mutex);
    if (auto it = slots->running.find(file); it != slots->running.end()) {
        it->second->store(true);
        log::info(kTarget, "[MODELLE] Abbruch angefordert: " + file);
    }
    return CommandResult::success();
}

// Deletes the copies in the folders the program may change, along with an unfinished part. The
// name need not be in the catalogue, so models the user put there can go too; that makes the check
// for a plain name the only bound on the path.
CommandResult modell_loeschen(CommandContext& context, const json& args) {
    auto& app = context.app;
    const std::string file = args["datei"].get<std::string>();
    if (!plain_file_name(file)) return CommandResult::failure("Unbekanntes Modell: " + file);
    {
        auto slots = app.state<SttState>().lock()->downloads;
        std::lock_guard lock(slots->mutex);
        if (slots->running.count(file)) return CommandResult::failure("Modell wird gerade geladen");
    }
    auto folders = known_model_folders();
    if (!folders) return CommandResult::failure(folders.error());
    const auto download = download_folder_path(*folders);

    // Every copy the program may delete, and whether a copy it may not is there.
    std::vector<fs::path> doomed;
    bool kept_copy = false;
    for (const auto* folder : {&folders->resources, &folders->user}) {
        if (!*folder) continue;
        const auto names = list_models(**folder);
        if (std::find(names.begin(), names.end(), file) == names.end()) continue;
        const auto path = **folder / file;
        // Both entries can name the same folder; the path is then listed once and not removed
        // twice.
        if (std::find(doomed.begin(), doomed.end(), path) != doomed.end()) continue;
        // The second test compares addresses: it asks whether the loop is at the user entry,
        // whatever path that holds.
        if ((download && **folder == *download) || folder == &folders->user) {
            doomed.push_back(path);
        } else {
            kept_copy = true;
        }
    }
    std::optional<fs::path> part;
    // A leftover part is enough on its own, so an abandoned download can be cleared without the
    // model ever having been installed.
    if (download && fs::exists(*download / (file + ".part"))) part = *download / (file + ".part");
    // A copy that must stay is an obstacle only when there is no other. If one can be deleted, the
    // command goes ahead and the model remains listed through the kept copy.
    if (doomed.empty() && kept_copy) return CommandResult::failure("Modell liegt im Programmordner und kann nicht gelöscht werden");
    if (doomed.empty() && !part) return CommandResult::failure("Modell nicht installiert: " + file);

    // The file goes from under a loaded model: it is let go first, as stt_unload does.
    bool loaded = false;
    {
        auto slot = app.state<SttState>().lock()->model;
        std::lock_guard lock(slot->mutex);
        // Noted in a flag so that the slot's mutex is released again before unload is called. Only
        // a model loaded from one of the doomed paths is let go; the same name loaded from a kept
        // folder stays in use.
        loaded = slot->model && std::find(doomed.begin(), doomed.end(), fs::path(slot->model->path)) != doomed.end();
    }
    if (loaded) unload(app);
    if (part) doomed.push_back(*part);
    // A file that has vanished in the meantime is no error for remove. The first real failure ends
    // the loop, and copies removed before it stay removed.
    for (const auto& path : doomed) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) return CommandResult::failure("Löschen fehlgeschlagen: " + ec.message());
    }
    log::info(kTarget, "[MODELLE] Geloescht: " + file);
    return CommandResult::success();
}

}  // namespace

// The handlers are local to this unit, so these names are how callers reach them.
void register_download_handlers(app::Dispatcher& dispatcher) {
    dispatcher.set_handler("modelle_katalog", modelle_katalog);
    dispatcher.set_handler("modell_herunterladen", modell_herunterladen);
    dispatcher.set_handler("modell_download_abbrechen", modell_download_abbrechen);
    dispatcher.set_handler("modell_loeschen", modell_loeschen);
}

}  // namespace stt
