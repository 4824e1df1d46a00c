#include "platform/programmstart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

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

// argv[0] is a full path, so nothing is searched for. Without G_SPAWN_DO_NOT_REAP_CHILD GLib
// reaps the child itself, and without G_SPAWN_LEAVE_DESCRIPTORS_OPEN it closes every
// descriptor above the standard three in the child, whether or not it was marked close-on-exec.
app::Result<app::Done> starten(const Aufruf& aufruf) {
    std::vector<gchar*> argv;
    for (const auto& teil : aufruf) argv.push_back(const_cast<gchar*>(teil.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
        return taken(error);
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

    // An installed application's own entry first: it knows its command line and arguments.
    const std::string eintrag = name + ".desktop";
    if (GDesktopAppInfo* info = g_desktop_app_info_new(eintrag.c_str())) {
        GError* error = nullptr;
        const bool gestartet = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        g_object_unref(info);
        if (!gestartet) return taken(error);
        return app::Done{};
    }

    const std::string klein = kleingeschrieben(name);
    if (auto alias = aliase().find(klein); alias != aliase().end()) {
        for (const auto& kandidat : alias->second)
            if (auto aufruf = aufgeloest(kandidat)) return starten(*aufruf);
    }
    for (const auto& versuch : {name, klein})
        if (auto aufruf = aufgeloest({versuch})) return starten(*aufruf);
    return app::fail("weder ein Desktop-Eintrag noch ein Programm dieses Namens gefunden");
}

app::Result<app::Done> start_command_line(const std::string& command_line) {
    return starten({"/bin/sh", "-c", command_line});
}

}  // namespace platform
