#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Folder of the running executable.
std::optional<std::filesystem::path> executable_dir();
// Files shipped with the program (models, samples, icons): "resources" beside the executable,
// or the installed data folder.
std::optional<std::filesystem::path> resource_dir();
// Per-user folders derived from the application identifier (not created here).
std::optional<std::filesystem::path> user_data_dir(std::string_view identifier);
std::optional<std::filesystem::path> user_log_dir(std::string_view identifier);
// The user's documents folder, always absolute; nothing only when not even a home folder is known.
std::optional<std::filesystem::path> documents_dir();

// Whether this process can create a new file in the existing folder `folder`. Tried with a file
// of a fresh name that goes again at once, so nothing already there (a link included) is opened;
// running as root or with extra rights counts as it really is.
bool files_creatable_in(const std::filesystem::path& folder);

// Where the administrator configures the program for every user of this computer: /etc/wortfang
// on Linux; on Windows the ProgramData known folder + "WortFang" (the known folder, never the
// environment variable of that name). Fixed: nothing a user sets moves it.
std::filesystem::path admin_config_dir();

// Why someone other than the administrator could change the file at `path`, or put another file
// there; none when only the administrator can. A file that is missing cannot be judged and gets a
// reason too. On Linux the file and every folder the path passes through, links followed as the
// system follows them, must belong to root and be writable neither by group nor by others (a
// sticky folder such as /tmp may be: nobody but root can rename or remove root's entries in it).
// Ownership decides, not whether the running user may write: the owner of a read-only file can
// make it writable. On Windows the owner and access list of the same chain decide: only
// Administrators, SYSTEM and TrustedInstaller may change it.
std::optional<std::string> changeable_by_others(const std::filesystem::path& path);

}  // namespace platform
