// Model downloads against a local server that serves a generated model: ranges, a server that
// ignores them, broken and stalled connections, cancel, and the checks that discard a file.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/log.hpp"
#include "http_server.hpp"
#include "stt/model_download.hpp"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened yields an empty string instead of an error, so a missing file shows
// up as a failed comparison with the model.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before a
// download looks at them. Truncating keeps the end of a longer older file from staying behind.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The expected sum from GLib, not from the code under test.
std::string glib_sha1(const std::string& bytes) {
    // GLib allocates the hex text, so it is copied into a std::string and then released with
    // g_free.
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(sum);
    g_free(sum);
    return text;
}

// The model and its sum are read once for the suite, while folder and log are new for each test. A
// test builds a server from a reply, gets a matching job from job(), and hands that to
// stt::download_model; the job's callbacks fill progress_ and checks_, which a test with several
// rounds resets itself.
class Download : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        model_ = std::make_shared<const std::string>(read_file(MICRO_MODEL));
        sha1_ = glib_sha1(*model_);
    }
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and folder_ is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "wortfang-download-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        log_ = std::tmpfile();
        app::log::set_console_stream(log_);
    }
    void TearDown() override {
        // The logger goes back to stdout before the temporary file is closed; the other way round
        // it would hold a closed stream.
        app::log::set_console_stream(stdout);
        std::fclose(log_);
        fs::remove_all(folder_);
    }

    // Without a sum the download is checked by loading the file as a model. The callbacks capture
    // the fixture, so the job must not outlive the test.
    stt::DownloadJob job(const test_http::Server& server, std::optional<std::string> sha1) {
        stt::DownloadJob job;
        job.file = "ggml-test.bin";
        job.url = server.url() + "/modelle/ggml-test.bin";
        job.folder = folder_;
        job.sha1 = std::move(sha1);
        job.running = [this](const stt::DownloadProgress& p) { progress_.push_back(p); };
        job.checking = [this] { ++checks_; };
        return job;
    }
    // This name and the one below must follow job.file: the part is the target's name with ".part"
    // added.
    fs::path part() const { return folder_ / "ggml-test.bin.part"; }
    fs::path target() const { return folder_ / "ggml-test.bin"; }
    static test_http::Reply serving() { return test_http::Reply::file_of(model_); }
    static test_http::Reply stopping_half_way(bool hold) {
        auto reply = serving();
        // Integer division, as in the tests' own `half`, so the expected file size and Range
        // header match to the byte even when the model's size is odd.
        reply.stop_at = model_->size() / 2;
        // Without hold the download sees the connection end early; with it the connection goes
        // quiet and only a cancel ends the download.
        reply.hold = hold;
        return reply;
    }

    static inline std::shared_ptr<const std::string> model_;
    static inline std::string sha1_;
    fs::path folder_;
    std::FILE* log_ = nullptr;
    std::vector<stt::DownloadProgress> progress_;
    int checks_ = 0;
};

// Whatever a part holds, the result is the whole model: appended to with a range request when
// the server honours it, started again from zero when it does not or when the part cannot be
// continued.
TEST_F(Download, FullResumedAndRestartedDownloadsEndWithTheModel) {
    const std::size_t half = model_->size() / 2;
    struct Case {
        const char* name;
        std::optional<std::string> part;
        bool ignore_range;
        std::optional<std::string> range_sent;
        bool checked_by_load;  // no sum in the catalogue
    } cases[] = {
        {"fresh, checked by its sum", std::nullopt, false, std::nullopt, false},
        {"fresh, checked by loading it", std::nullopt, false, std::nullopt, true},
        {"half there, range honoured", model_->substr(0, half), false, "bytes=" + std::to_string(half) + "-", false},
        {"garbage there, range ignored", std::string(half, 'x'), true, "bytes=" + std::to_string(half) + "-", false},
        {"part longer than the file", *model_ + "zuviel", false, "bytes=" + std::to_string(model_->size() + 6) + "-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the last round's result makes sure that the file compared below was installed
        // in this round.
        fs::remove(target());
        progress_.clear();
        checks_ = 0;
        // Rounds without a part need no clean-up here, because each earlier round has checked that
        // its part is gone.
        if (c.part) write_file(part(), *c.part);
        auto reply = serving();
        reply.ignore_range = c.ignore_range;
        test_http::Server server(reply);

        auto installed = stt::download_model(job(server, c.checked_by_load ? std::nullopt : std::optional(sha1_)));
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_EQ(*installed, target());
        EXPECT_TRUE(read_file(target()) == *model_) << "the installed file is not the model";
        EXPECT_FALSE(fs::exists(part()));
        // One check in each case, whether by sum or by loading, and also when the download had to
        // start again from zero.
        EXPECT_EQ(checks_, 1);
        ASSERT_FALSE(progress_.empty());
        // The total is the size of the whole file even when only the second half was requested.
        EXPECT_EQ(progress_.back().total, model_->size());
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        // Only the first request is compared, since a part that cannot be continued may lead to
        // another one. "zuviel" adds six bytes, so that case first asks from the model's size plus
        // 6.
        EXPECT_EQ(requests.front().header("Range"), c.range_sent);
    }
}

// A connection that breaks and a cancelled download both keep what arrived; the next try asks
// for the rest only, and its result passes the sum.
TEST_F(Download, BrokenAndCancelledDownloadsLeaveAResumablePart) {
    const std::size_t half = model_->size() / 2;
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "connection broken");
        fs::remove(target());
        // The cancel condition reads the last progress entry; one left over from the round before
        // could trigger it too early.
        progress_.clear();
        test_http::Server server(stopping_half_way(/*hold=*/cancel));
        auto broken = job(server, sha1_);
        // Latches the decision: once the progress has shown half the model, each later call
        // answers true without looking at the progress again.
        std::atomic<bool> stop{false};
        // Cancelled once the progress shows what arrived before the server went quiet: a
        // stalled download must not keep showing an older figure.
        if (cancel) broken.cancelled = [&] { return stop || (stop = !progress_.empty() && progress_.back().bytes == half); };
        auto outcome = stt::download_model(broken);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), cancel ? "Download abgebrochen" : "Download fehlgeschlagen: Verbindung vorzeitig beendet");
        ASSERT_TRUE(fs::exists(part()));
        EXPECT_EQ(fs::file_size(part()), half);
        EXPECT_FALSE(fs::exists(target()));

        // The same server now serves the whole model. Its list of requests is emptied first, so
        // that at(0) below is the resumed try's request and not the broken one's.
        server.set_fallback(serving());
        server.clear();
        auto resumed = stt::download_model(job(server, sha1_));
        ASSERT_TRUE(resumed) << resumed.error();
        EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=" + std::to_string(half) + "-");
        EXPECT_TRUE(read_file(target()) == *model_);
    }
}

// A file that fails its check is gone, part and all; an error answer leaves no empty part.
TEST_F(Download, FailedChecksAndErrorAnswersLeaveNoFile) {
    const std::size_t half = model_->size() / 2;
    struct Case {
        const char* name;
        test_http::Reply reply;
        std::optional<std::string> sha1;
        std::optional<std::string> part;
        std::string error;
    } cases[] = {
        {"wrong sum", serving(), std::string(40, '0'), std::nullopt, "Prüfsumme stimmt nicht – die Datei wurde verworfen"},
        {"not a model", test_http::Reply::file_of(std::make_shared<const std::string>(std::string(100000, 'k'))), std::nullopt,
         std::nullopt, "Modell lässt sich nicht laden – die Datei wurde verworfen"},
        {"length announced larger", [] {
             auto r = serving();
             // Ten bytes more than the model has are announced. The job carries the right sum, so
             // the expected error can come only from the size.
             r.extra_length = 10;
             return r;
         }(), sha1_, model_->substr(0, half), "Größe stimmt nicht – die Datei wurde verworfen"},
        {"not found", test_http::Reply::with(404, "text/html", "<h1>Not Found</h1>"), sha1_, std::nullopt,
         "Server antwortet mit HTTP 404"},
        {"redirect to plain http", [] {
             auto r = test_http::Reply::with(302, "text/html", "");
             // The expected text is the one about permitted addresses, not one about a failed
             // connection, so the target must be refused for its scheme.
             r.headers.emplace_back("Location", "http://127.0.0.1:9/ggml-test.bin");
             return r;
         }(), sha1_, std::nullopt, "Download fehlgeschlagen: nur http(s)-Adressen und Weiterleitungen zu https erlaubt"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case with the wrong length starts from a part; it shows that a failed check
        // also removes bytes from an earlier try.
        if (c.part) write_file(part(), *c.part);
        test_http::Server server(c.reply);
        auto outcome = stt::download_model(job(server, c.sha1));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.error);
        EXPECT_FALSE(fs::exists(part()));
        EXPECT_FALSE(fs::exists(target()));
    }
}

TEST(DownloadNames, OnlyPlainFileNamesPass) {
    for (const char* name : {"ggml-base.bin", "ggml-large-v3-turbo-q5_0.bin", "a.b.bin"}) EXPECT_TRUE(stt::plain_file_name(name)) << name;
    for (const char* name : {"", "../ggml-base.bin", "a/b.bin", "..", "a..bin", "a\\b.bin", "/etc/passwd"})
        EXPECT_FALSE(stt::plain_file_name(name)) << name;
    // The explicit length of 7 keeps the NUL and what follows it. Built from the literal alone,
    // the string would end after "a" and the case would test another name.
    EXPECT_FALSE(stt::plain_file_name(std::string("a\0b.bin", 7)));
}

}  // namespace
