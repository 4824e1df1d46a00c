// Which blocklist entry, if any, keeps a paste out of the program in front.
#include <gtest/gtest.h>

#include "clipboard.hpp"

namespace {

// An entry and a program match by their last path component, ignoring case and a trailing .exe:
// C:\Tools\Putty.EXE and D:\bin\putty.exe both come down to putty, while puttygen stays a
// different name. Blanks around entries and empty entries do not count. An entry that is only
// ".exe" matches nothing, nor does an unknown program.
TEST(Sperrliste, FirstMatchingEntryAsWritten) {
    struct Fall {
        std::optional<std::string> liste;
        std::optional<std::string> programm;
        std::optional<std::string> treffer;
    } faelle[] = {
        {" keepass , C:\\Tools\\Putty.EXE ,", "C:\\Program Files\\KeePass\\KeePass.exe", "keepass"},
        {" keepass , C:\\Tools\\Putty.EXE ,", "D:\\bin\\putty.exe", "C:\\Tools\\Putty.EXE"},
        {"keepass, putty", "/usr/bin/putty", "putty"},
        {"KeePassXC", "/usr/bin/keepassxc", "KeePassXC"},
        {"putty", "/usr/bin/puttygen", std::nullopt},
        {" , ,, ", "/usr/bin/putty", std::nullopt},
        {"", "/usr/bin/putty", std::nullopt},
        {std::nullopt, "/usr/bin/putty", std::nullopt},
        {"putty", std::nullopt, std::nullopt},
        {".exe", "/x/.EXE", std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.liste.value_or("<keine>") + " / " + f.programm.value_or("<unbekannt>"));
        EXPECT_EQ(clipboard::sperrlisten_treffer(f.liste, f.programm), f.treffer);
    }
}

}  // namespace
