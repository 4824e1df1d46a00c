// Where model files are looked for and where downloads go.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/sha1.hpp"
#include "helpers.hpp"
#include "stt/model_catalogue.hpp"
#include "stt/models.hpp"

namespace core_test {
namespace {

// What the test finds in place of the resource folder's models: an existing folder open to all,
// only its parent, a folder nobody may write to, a plain file of that name, or no path at all.
enum class Resources { Writable, ToCreate, ReadOnly, RegularFile, None };
// The user's folder is either still to be created, impossible to create because a file stands
// where its parent should be, or not known.
enum class User { ToCreate, BlockedByFile, None };

// One starting situation on disk and the outcome the rule must give for it. The name only labels a
// failure.
struct FolderCase {
    const char* name;
    Resources resources;
    User user;
    const char* expected;  // "resources", "user" or the start of the error
};

// The first two cases stay with the resource folder, the next three fall back to the user's, and
// the last two have nowhere to go and must give an error. When a file blocks the user's folder,
// the error begins with "/", that is, with an absolute path.
const FolderCase kFolderCases[] = {
    {"writable resource models", Resources::Writable, User::ToCreate, "resources"},
    {"writable resource folder without models yet", Resources::ToCreate, User::ToCreate, "resources"},
    {"read-only resource models", Resources::ReadOnly, User::ToCreate, "user"},
    {"resource models is a file", Resources::RegularFile, User::ToCreate, "user"},
    {"resource folder unknown", Resources::None, User::ToCreate, "user"},
    {"nothing writable, no user folder", Resources::ReadOnly, User::None, "kein Datenverzeichnis des Nutzers bekannt"},
    {"user folder blocked by a file", Resources::None, User::BlockedByFile, "/"},
};

// Run without root's rights, so a read-only folder is read-only for the rule too.
TEST(Modellordner, DownloadsGoToTheResourceFolderOnlyWhenWritable) {
    for (const auto& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The rule runs under reduced rights, so the temporary folder itself must be open, or
        // nothing below it could be reached or created.
        open_to_all(dir.path());
        stt::ModelFolders folders;
        const auto resources = dir / "resources";
        switch (c.resources) {
        case Resources::Writable: fs::create_directories(resources / "models"); open_to_all(resources / "models"); break;
        case Resources::ToCreate: fs::create_directories(resources); open_to_all(resources); break;
        case Resources::ReadOnly:
            fs::create_directories(resources / "models");
            write_text(resources / "models" / "ggml-base.bin", "x");
            // Nobody may write, the owner neither: the same for a run as root and as a user.
            fs::permissions(resources / "models", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                                      fs::perms::others_exec, fs::perm_options::replace);
            break;
        case Resources::RegularFile: fs::create_directories(resources); write_text(resources / "models", "x"); break;
        case Resources::None: break;
        }
        // The path is set even where no folder exists or a plain file is in the way; only None
        // leaves it empty. The rule has to find out by itself what can be done with the path.
        if (c.resources != Resources::None) folders.resources = resources / "models";
        switch (c.user) {
        case User::ToCreate: folders.user = dir / "home" / "wortfang-desktop" / "models"; break;
        case User::BlockedByFile:
            write_text(dir / "datei", "x");
            open_to_all(dir / "datei");
            // No folder can be created below a regular file, whatever its permissions are.
            folders.user = dir / "datei" / "models";
            break;
        case User::None: break;
        }

        // Reduces the result to one word or an error text, the form in which it can be handed back
        // and compared with the case. The folder checks run in here as well, with the same rights
        // as the rule.
        const auto outcome = without_root([&]() -> std::string {
            // Asked before download_folder has run, so the path has to be named correctly while
            // the folder may not exist yet.
            const auto path = stt::download_folder_path(folders);
            auto folder = stt::download_folder(folders);
            if (!folder) return folder.error();
            if (!path || *path != *folder) return "path and folder differ";
            if (!fs::is_directory(*folder)) return "not created";
            // In the cases that reach this check the chosen folder started empty or did not exist,
            // so any entry in it was left by the rule's own test for writability.
            if (!fs::is_empty(*folder)) return "probe left behind";
            if (folders.resources && *folder == *folders.resources) return "resources";
            if (folders.user && *folder == *folders.user) return "user";
            return "elsewhere: " + folder->string();
        });
        // rfind with position 0 looks at the beginning only, so this asks whether the outcome
        // starts with the expected text.
        EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
        if (std::string(c.expected) == "resources") {
            EXPECT_FALSE(fs::exists(dir / "home")) << "user folder created needlessly";
        }
        // Gives the owner write permission back; without it a normal user could not delete the
        // model file inside.
        if (c.resources == Resources::ReadOnly) fs::permissions(resources / "models", fs::perms::owner_all);
    }
}

// Both folders hold a "ggml-base.bin", so the listing has to decide between them. "Zeta.BIN" shows
// that the ending is matched without regard to case, "notizen.txt" that other endings are left
// out.
TEST(Modellordner, ListingAndChoiceSeeBothFoldersAsOne) {
    TempDir dir;
    const stt::ModelFolders folders{dir / "resources" / "models", dir / "nutzer" / "models"};
    fs::create_directories(*folders.resources);
    fs::create_directories(*folders.user);
    for (const char* name : {"ggml-base.bin", "Zeta.BIN", "notizen.txt"}) write_text(*folders.resources / name, "r");
    for (const char* name : {"ggml-base.bin", "ggml-small-q5_1.bin", "alpha.bin"}) write_text(*folders.user / name, "u");
    // A folder with a fitting name is not a model and must not be listed.
    fs::create_directories(*folders.user / "ordner.bin");

    const auto models = stt::list_models(folders);
    std::vector<std::pair<std::string, fs::path>> seen;
    for (const auto& m : models) seen.emplace_back(m.name, m.path);
    // Sorted without regard to case: by byte values "Zeta.BIN" would come first, since capitals
    // precede small letters.
    const std::vector<std::pair<std::string, fs::path>> expected = {
        {"alpha.bin", *folders.user / "alpha.bin"},
        {"ggml-base.bin", *folders.resources / "ggml-base.bin"},  // in both: the resource folder's file
        {"ggml-small-q5_1.bin", *folders.user / "ggml-small-q5_1.bin"},
        {"Zeta.BIN", *folders.resources / "Zeta.BIN"},
    };
    EXPECT_EQ(seen, expected);

    // What is asked for and what must come of it. statt carries the requested name when another
    // model had to be taken, and stays empty when the request was met or there was none.
    struct Choice {
        std::optional<std::string> requested;
        const char* datei;
        fs::path path;
        std::optional<std::string> statt;
    } choices[] = {
        {std::nullopt, "ggml-small-q5_1.bin", *folders.user / "ggml-small-q5_1.bin", std::nullopt},
        {" GGML-BASE.bin ", "ggml-base.bin", *folders.resources / "ggml-base.bin", std::nullopt},
        {"ggml-large.bin", "ggml-small-q5_1.bin", *folders.user / "ggml-small-q5_1.bin", "ggml-large.bin"},
    };
    for (const auto& c : choices) {
        // The same list serves all three requests. Without a request the third entry is taken, not
        // simply the first. " GGML-BASE.bin " is found despite its blanks and capitals.
        // "ggml-large.bin" is not there, so the model used without a request takes its place and
        // statt names the one wanted.
        auto choice = stt::choose_model(models, c.requested, dir.path());
        ASSERT_TRUE(choice) << choice.error();
        EXPECT_EQ(choice->datei, c.datei);
        EXPECT_EQ(choice->path, c.path);
        EXPECT_EQ(choice->statt, c.statt);
    }

    // One folder given twice (a resource folder inside the user's data) lists each file once.
    EXPECT_EQ(stt::list_models(stt::ModelFolders{folders.user, folders.user}).size(), 3u);
    // An empty list is an error, and its text must name the folder passed as the last argument so
    // the user knows where to put a model.
    auto none = stt::choose_model({}, std::nullopt, dir / "hier");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().rfind("Kein Modell im models-Ordner gefunden.", 0), 0u);
    EXPECT_NE(none.error().find((dir / "hier").string()), std::string::npos) << none.error();
}

// Published vectors, then odd-sized pieces of a longer text against GLib's implementation: every
// way a piece can straddle a 64-byte block and the padding's edge at 55/56 bytes.
TEST(Pruefsumme, Sha1MatchesPublishedVectorsAndGlib) {
    auto sha1 = [](std::string_view text) {
        app::Sha1 sum;
        sum.update(text);
        return sum.hex();
    };
    EXPECT_EQ(sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes fill one block too far: with the marker byte and the 8 bytes of length they
    // come to 65, so the padding needs a second block.
    EXPECT_EQ(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");

    std::string text;
    // Makes the same varied bytes on each run. The unsigned product wraps around and its top 8
    // bits are taken: 0 for i = 0, 0x9E for i = 1. The text therefore contains NUL bytes, and
    // lengths have to be passed along.
    for (unsigned i = 0; text.size() < 5000; ++i) text += static_cast<char>((i * 2654435761u) >> 24);
    // 55 bytes are the most that fit into one block with their padding, and 119 the most for two;
    // 56 and 120 each need one block more.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 5000u}) {
        for (std::size_t piece : {1u, 7u, 64u, 1000u}) {
            app::Sha1 sum;
            // The last piece may be shorter: 65 bytes in pieces of 7 end with one of 2 bytes,
            // beginning at 63.
            for (std::size_t at = 0; at < length; at += piece) sum.update(std::string_view(text).substr(at, std::min(piece, length - at)));
            gchar* expected = g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(text.data()), length);
            EXPECT_EQ(sum.hex(), expected) << length << " bytes in pieces of " << piece;
            // GLib allocates the text it returns. EXPECT_EQ goes on after a failure, so this line
            // is reached in that case too.
            g_free(expected);
        }
    }

    TempDir dir;
    write_text(dir / "datei", text);
    EXPECT_EQ(app::sha1_of_file(dir / "datei").value(), sha1(text));
    // A file that cannot be opened gives an error, not the sum of an empty text.
    EXPECT_FALSE(app::sha1_of_file(dir / "fehlt"));
}

// Every entry can be downloaded and checked: a plain name, a size, a well-formed sum or none.
TEST(Modellkatalog, EntriesAreUsable) {
    const auto& models = stt::model_catalogue();
    for (const char* required : {"ggml-tiny.bin", "ggml-base.bin", "ggml-small.bin", "ggml-small-q5_1.bin", "ggml-medium.bin",
                                 "ggml-large-v3-turbo.bin", "ggml-large-v3-turbo-q5_0.bin"})
        EXPECT_NE(stt::find_in_catalogue(required), nullptr) << required;
    for (const auto& model : models) {
        SCOPED_TRACE(std::string(model.file));
        EXPECT_TRUE(model.file.starts_with("ggml-") && model.file.ends_with(".bin"));
        // More than 10 MiB, which catches a size entered in the wrong unit, for instance megabytes
        // in place of bytes.
        EXPECT_GT(model.size, 10u * 1024 * 1024);
        EXPECT_FALSE(model.description.empty());
        if (model.sha1) {
            // SHA-1 has 20 bytes, so 40 hex digits. They must be lower case, as Sha1::hex writes
            // them, for a plain text comparison to succeed.
            EXPECT_EQ(model.sha1->size(), 40u);
            EXPECT_EQ(model.sha1->find_first_not_of("0123456789abcdef"), std::string_view::npos);
        }
    }
    EXPECT_EQ(stt::find_in_catalogue("ggml-small-q5_1.bin")->sha1, std::nullopt) << "published without a sum";
}

}  // namespace
}  // namespace core_test
