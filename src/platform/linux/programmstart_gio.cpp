#include "platform/programmstart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/gerror.hpp"

namespace platform {

namespace {

using Aufruf = std::vector<std::string>;  // program name and its fixed arguments

const std::vector<Aufruf> kTerminals{{"x-terminal-emulator"}, {"gnome-terminal"}, {"konsole"}, {"xfce4-terminal"},
                                     {"xterm"}};

// The Windows names the built-in voice commands start, each with its usual Linux counterparts
// in the order they are tried. Console programs get a terminal: started bare they would have
// no window and end at once.
const std::map<std::string, std::vector<Aufruf>, std::less<>>& aliase() {
    static const std::map<std::string, std::vector<Aufruf>, std::less<>> tabelle{
        {"calc", {{"gnome-calculator"}, {"kcalc"}, {"galculator"}, {"xcalc"}}},
        {"notepad", {{"gnome-text-editor"}, {"gedit"}, {"kate"}, {"kwrite"}, {"mousepad"}, {"xed"}, {"pluma"}}},
        {"wordpad", {{"libreoffice", "--writer"}, {"abiword"}}},
        {"winword", {{"libreoffice", "--writer"}}},
        {"excel", {{"libreoffice", "--calc"}, {"gnumeric"}}},
        {"powerpnt", {{"libreoffice", "--impress"}}},
        {"outlook", {{"thunderbird"}, {"evolution"}}},
        {"mspaint", {{"kolourpaint"}, {"pinta"}, {"gimp"}}},
        {"snippingtool", {{"gnome-screenshot", "--interactive"}, {"spectacle"}, {"xfce4-screenshooter"}}},
        {"explorer", {{"nautilus"}, {"dolphin"}, {"thunar"}, {"nemo"}, {"caja"}, {"pcmanfm"}}},
        {"taskmgr", {{"gnome-system-monitor"}, {"plasma-systemmonitor"}, {"ksysguard"}, {"xfce4-taskmanager"}}},
        {"control", {{"gnome-control-center"}, {"systemsettings"}, {"xfce4-settings-manager"}}},
        {"regedit", {{"dconf-editor"}}},
        {"msedge", {{"microsoft-edge"}, {"microsoft-edge-stable"}}},
        {"chrome", {{"google-chrome"}, {"google-chrome-stable"}, {"chromium"}, {"chromium-browser"}}},
        {"brave", {{"brave-browser"}}},
        {"wmplayer", {{"totem"}, {"celluloid"}, {"vlc"}}},
        {"mswindowsmusic", {{"rhythmbox"}, {"elisa"}, {"audacious"}}},
        {"obs64", {{"obs"}}},
        {"cmd", kTerminals},
        {"wt", kTerminals},
        {"powershell", kTerminals},
        {"git-bash", kTerminals},
        {"bash", kTerminals},
    };
    return tabelle;
}

std::optional<std::string> im_suchpfad(const std::string& name) {
    gchar* pfad = g_find_program_in_path(name.c_str());
    if (!pfad) return std::nullopt;
    std::string ergebnis(pfad);
    g_free(pfad);
    return ergebnis;
}

// What a voice command starts is the user's program, not part of ours: it reads nothing of our
// standard input and writes nothing into our output or log (/dev/null for all three).
constexpr GSpawnFlags kEigenstaendig =
    static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);

// argv[0] is a full path, so nothing is searched for. Without G_SPAWN_DO_NOT_REAP_CHILD GLib
// reaps the child itself, and without G_SPAWN_LEAVE_DESCRIPTORS_OPEN it closes every
// descriptor above the standard three in the child, whether or not it was marked close-on-exec.
app::Result<app::Done> starten(const Aufruf& aufruf) {
    std::vector<gchar*> argv;
    for (const auto& teil : aufruf) argv.push_back(const_cast<gchar*>(teil.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, kEigenstaendig, nullptr, nullptr, nullptr, &error))
        return taken(error);
    return app::Done{};
}

// An entry the menu shows: not hidden, not marked to stay out of menus.
bool im_menue(GDesktopAppInfo* info) {
    return !g_desktop_app_info_get_is_hidden(info) && !g_desktop_app_info_get_nodisplay(info);
}

// The file a program name or path finally stands for, links followed; none when not there.
std::optional<std::string> programmdatei(const std::string& programm) {
    const auto pfad = g_path_is_absolute(programm.c_str()) ? std::optional<std::string>(programm) : im_suchpfad(programm);
    if (!pfad) return std::nullopt;
    char* echt = realpath(pfad->c_str(), nullptr);
    if (!echt) return std::nullopt;
    std::string ergebnis(echt);
    free(echt);
    return ergebnis;
}

// The menu's entry for this name: its file name ("<name>.desktop"), else the entry whose program
// has this name (gnome-calculator for org.gnome.Calculator.desktop), else the entry whose program
// the name stands for in PATH (firefox, a link to the entry firefox-esr's program). Owned by the
// caller.
GDesktopAppInfo* menueeintrag(const std::string& name) {
    if (GDesktopAppInfo* info = g_desktop_app_info_new((name + ".desktop").c_str())) {
        if (im_menue(info)) return info;
        g_object_unref(info);
    }
    const auto datei = programmdatei(name);
    GDesktopAppInfo* gefunden = nullptr;
    GList* alle = g_app_info_get_all();
    for (GList* l = alle; l && !gefunden; l = l->next) {
        auto* info = G_DESKTOP_APP_INFO(l->data);
        const char* programm = g_app_info_get_executable(G_APP_INFO(info));
        if (!programm || !im_menue(info)) continue;
        gchar* basis = g_path_get_basename(programm);
        if (name == basis || (datei && programmdatei(programm) == datei))
            gefunden = G_DESKTOP_APP_INFO(g_object_ref(info));
        g_free(basis);
    }
    g_list_free_full(alle, g_object_unref);
    return gefunden;
}

// The entry's own command line, searched in PATH as the menu would.
app::Result<app::Done> eintrag_starten(GDesktopAppInfo* info) {
    GError* error = nullptr;
    const bool gestartet = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | kEigenstaendig), nullptr, nullptr,
        nullptr, nullptr, &error);
    g_object_unref(info);
    if (!gestartet) return taken(error);
    return app::Done{};
}

// The program of a call found in PATH, with the call's arguments; none when it is not there.
std::optional<Aufruf> aufgeloest(Aufruf aufruf) {
    auto pfad = im_suchpfad(aufruf.front());
    if (!pfad) return std::nullopt;
    aufruf.front() = *pfad;
    return aufruf;
}

std::string kleingeschrieben(const std::string& name) {
    gchar* klein = g_utf8_strdown(name.c_str(), static_cast<gssize>(name.size()));
    std::string ergebnis(klein);
    g_free(klein);
    return ergebnis;
}

}  // namespace

app::Result<app::Done> start_application(const std::string& name) {
    if (name.empty()) return app::fail("kein Programmname angegeben");

    // Only what the user could start from the menu, and the counterparts of the Windows names:
    // one spoken word must not run any program that happens to lie in PATH.
    const std::string klein = kleingeschrieben(name);
    for (const auto& versuch : {name, klein})
        if (GDesktopAppInfo* info = menueeintrag(versuch)) return eintrag_starten(info);

    if (auto alias = aliase().find(klein); alias != aliase().end()) {
        for (const auto& kandidat : alias->second)
            if (auto aufruf = aufgeloest(kandidat)) return starten(*aufruf);
        return app::fail("keines der Programme für „" + name + "“ ist installiert");
    }
    return app::fail("keine Anwendung aus dem Anwendungsmenü (per Sprachbefehl starten nur Anwendungen mit "
                     "Menüeintrag und die bekannten Windows-Namen)");
}

app::Result<app::Done> start_command_line(const std::string& command_line) {
    return starten({"/bin/sh", "-c", command_line});
}

}  // namespace platform
