#pragma once

// Where model files live and which one a recognition takes. Two folders hold them: the resource
// folder's "models" (shipped with the program, or a build tree or portable copy the user writes
// into) and the user's own folder. Both are listed as one; new files go to the first when the
// program may write there, else to the second.
//
//   auto folders = stt::model_folders();             // from the platform, nothing created
//   stt::list_models(folders)                        // union, sorted, a name in both once
//   stt::choose_model(stt::list_models(folders), "ggml-base.bin", hint)   // the choice rule
//   stt::download_folder(folders)                    // where a download goes; created here
//
// Every function may be called on any thread; they only read the file system, except
// download_folder, which creates the folder it names.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/result.hpp"

namespace stt {

struct ModelFolders {
    std::optional<std::filesystem::path> resources;  // resource folder + "models"; none: resource folder unknown
    std::optional<std::filesystem::path> user;       // per-user data folder + "models"; none: no home known
};

// The program's two folders (the resource folder as the platform finds it, the user's data folder).
ModelFolders model_folders();

struct ModelFile {
    std::string name;
    std::filesystem::path path;
};

// *.bin files of one folder (any letter case), sorted by their lower-case names; empty when unreadable.
std::vector<std::string> list_models(const std::filesystem::path& folder);
// Both folders as one list in the same order; a name found in both is the resource folder's file.
std::vector<ModelFile> list_models(const ModelFolders& folders);

struct ModelChoice {
    std::filesystem::path path;
    std::string datei;
    std::optional<std::string> statt;
};
// The requested name when listed (ignoring case), else small-q5_1, base, or the first file.
// `hint_folder` is named in the error when there is no file at all.
app::Result<ModelChoice> choose_model(const std::vector<ModelFile>& models, const std::optional<std::string>& requested,
                                      const std::filesystem::path& hint_folder);

// True when this process can create a file in `folder`, or, when it does not exist yet, in the
// nearest folder above it that does. A probe file is written and removed: permission bits alone
// would misjudge root, read-only mounts and access lists.
bool writable(const std::filesystem::path& folder);

// Where new files go: the resource folder's "models" when writable, else the user's folder.
// Not created.
std::optional<std::filesystem::path> download_folder_path(const ModelFolders& folders);
// The same folder, created when missing; the error is the reason alone.
app::Result<std::filesystem::path> download_folder(const ModelFolders& folders);

}  // namespace stt
