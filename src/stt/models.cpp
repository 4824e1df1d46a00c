/*
 * Finds whisper model files in two folders, the program's resource folder and the user's own, and
 * decides which one a recognition takes and where new ones go. The folder pair from the platform
 * feeds both the merged list, from which the choice is made, and the search for a download place.
 * Nothing is cached: each call looks at the file system again, so a file added meanwhile shows up
 * at the next listing.
 */
#include "stt/models.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "app/config.hpp"
#include "app/text.hpp"
#include "platform/paths.hpp"

namespace stt {

namespace fs = std::filesystem;
using app::text::lower;

ModelFolders model_folders() {
    ModelFolders folders;
    if (auto resources = platform::resource_dir()) folders.resources = *resources / "models";
    if (auto user = platform::user_data_dir(config::kIdentifier)) folders.user = *user / "models";
    return folders;
}

std::vector<std::string> list_models(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error further on ends the loop and
    // keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        if (!it->is_regular_file(type_error)) continue;
        auto name = it->path().filename().string();
        if (lower(it->path().extension().string()) == ".bin") names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    return names;
}

std::vector<ModelFile> list_models(const ModelFolders& folders) {
    std::vector<ModelFile> models;
    std::set<std::string> seen;
    for (const auto* folder : {&folders.resources, &folders.user}) {
        if (!*folder) continue;
        // The same folder twice (a resource folder inside the user's) lists its files once.
        std::error_code ec;
        // Both pointers are known to be set here. A user folder that does not exist yet makes
        // equivalent() return false with an error code, and listing it then yields nothing.
        if (folder == &folders.user && folders.resources && fs::equivalent(*folders.resources, *folders.user, ec)) continue;
        for (auto& name : list_models(**folder))
            if (seen.insert(name).second) models.push_back({name, **folder / name});
    }
    // Names differing only in case both stay in the list. The stable sort leaves the resource
    // folder's file in front, so choose_model, which ignores case, finds that one first.
    std::stable_sort(models.begin(), models.end(),
                     [](const ModelFile& a, const ModelFile& b) { return lower(a.name) < lower(b.name); });
    return models;
}

app::Result<ModelChoice> choose_model(const std::vector<ModelFile>& models, const std::optional<std::string>& requested,
                                      const fs::path& hint_folder) {
    if (models.empty())
        return app::fail(
            "Kein Modell im models-Ordner gefunden. Laden Sie eines unter Einstellungen → Spracherkennung → "
            "„Modell laden“ herunter oder legen Sie eine whisper.cpp-Modelldatei (z. B. ggml-base.bin) in den Ordner " +
            hint_folder.string() + ".");
    const std::string wanted = requested ? std::string(app::text::trimmed(*requested)) : std::string();
    auto find = [&](const std::string& name) {
        return std::find_if(models.begin(), models.end(),
                            [&](const ModelFile& m) { return app::text::equal_ignoring_case(m.name, name); });
    };
    if (!wanted.empty()) {
        if (auto it = find(wanted); it != models.end()) return ModelChoice{it->path, it->name, std::nullopt};
    }
    auto it = find("ggml-small-q5_1.bin");
    if (it == models.end()) it = find("ggml-base.bin");
    if (it == models.end()) it = models.begin();
    std::optional<std::string> statt;
    // Set only when a named model is missing: asking for "ggml-large.bin" with just
    // "ggml-base.bin" present returns the base model and statt "ggml-large.bin". A blank request
    // counts as none.
    if (!wanted.empty()) statt = wanted;
    return ModelChoice{it->path, it->name, statt};
}

bool writable(const fs::path& folder) {
    std::error_code ec;
    fs::path existing = folder;
    while (!fs::exists(existing, ec)) {
        // Stops at the root, which is its own parent, and at a relative name with no parent left.
        if (!existing.has_parent_path() || existing.parent_path() == existing) return false;
        existing = existing.parent_path();
    }
    return platform::files_creatable_in(existing);
}

std::optional<fs::path> download_folder_path(const ModelFolders& folders) {
    if (folders.resources && writable(*folders.resources)) return folders.resources;
    return folders.user;
}

app::Result<fs::path> download_folder(const ModelFolders& folders) {
    auto folder = download_folder_path(folders);
    if (!folder) return app::fail("kein Datenverzeichnis des Nutzers bekannt");
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return app::fail(folder->string() + ": " + ec.message());
    // create_directories also succeeds on an existing folder without write access, and the user's
    // folder has not been probed before this point.
    if (!writable(*folder)) return app::fail(folder->string() + ": keine Schreibrechte");
    return *folder;
}

}  // namespace stt
