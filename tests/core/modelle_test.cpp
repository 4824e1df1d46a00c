// Where model files are looked for and where downloads go.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers.hpp"
#include "stt/models.hpp"

namespace core_test {
namespace {

enum class Resources { Writable, ToCreate, ReadOnly, RegularFile, None };
enum class User { ToCreate, BlockedByFile, None };

struct FolderCase {
    const char* name;
    Resources resources;
    User user;
    const char* expected;  // "resources", "user" or the start of the error
};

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
        if (c.resources != Resources::None) folders.resources = resources / "models";
        switch (c.user) {
        case User::ToCreate: folders.user = dir / "home" / "wortfang-desktop" / "models"; break;
        case User::BlockedByFile:
            write_text(dir / "datei", "x");
            open_to_all(dir / "datei");
            folders.user = dir / "datei" / "models";
            break;
        case User::None: break;
        }

        const auto outcome = without_root([&]() -> std::string {
            const auto path = stt::download_folder_path(folders);
            auto folder = stt::download_folder(folders);
            if (!folder) return folder.error();
            if (!path || *path != *folder) return "path and folder differ";
            if (!fs::is_directory(*folder)) return "not created";
            if (!fs::is_empty(*folder)) return "probe left behind";
            if (folders.resources && *folder == *folders.resources) return "resources";
            if (folders.user && *folder == *folders.user) return "user";
            return "elsewhere: " + folder->string();
        });
        EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
        if (std::string(c.expected) == "resources") {
            EXPECT_FALSE(fs::exists(dir / "home")) << "user folder created needlessly";
        }
        if (c.resources == Resources::ReadOnly) fs::permissions(resources / "models", fs::perms::owner_all);
    }
}

TEST(Modellordner, ListingAndChoiceSeeBothFoldersAsOne) {
    TempDir dir;
    const stt::ModelFolders folders{dir / "resources" / "models", dir / "nutzer" / "models"};
    fs::create_directories(*folders.resources);
    fs::create_directories(*folders.user);
    for (const char* name : {"ggml-base.bin", "Zeta.BIN", "notizen.txt"}) write_text(*folders.resources / name, "r");
    for (const char* name : {"ggml-base.bin", "ggml-small-q5_1.bin", "alpha.bin"}) write_text(*folders.user / name, "u");
    fs::create_directories(*folders.user / "ordner.bin");

    const auto models = stt::list_models(folders);
    std::vector<std::pair<std::string, fs::path>> seen;
    for (const auto& m : models) seen.emplace_back(m.name, m.path);
    const std::vector<std::pair<std::string, fs::path>> expected = {
        {"alpha.bin", *folders.user / "alpha.bin"},
        {"ggml-base.bin", *folders.resources / "ggml-base.bin"},  // in both: the resource folder's file
        {"ggml-small-q5_1.bin", *folders.user / "ggml-small-q5_1.bin"},
        {"Zeta.BIN", *folders.resources / "Zeta.BIN"},
    };
    EXPECT_EQ(seen, expected);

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
        auto choice = stt::choose_model(models, c.requested, dir.path());
        ASSERT_TRUE(choice) << choice.error();
        EXPECT_EQ(choice->datei, c.datei);
        EXPECT_EQ(choice->path, c.path);
        EXPECT_EQ(choice->statt, c.statt);
    }

    // One folder given twice (a resource folder inside the user's data) lists each file once.
    EXPECT_EQ(stt::list_models(stt::ModelFolders{folders.user, folders.user}).size(), 3u);
    auto none = stt::choose_model({}, std::nullopt, dir / "hier");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().rfind("Kein Modell im models-Ordner gefunden.", 0), 0u);
    EXPECT_NE(none.error().find((dir / "hier").string()), std::string::npos) << none.error();
}

}  // namespace
}  // namespace core_test
