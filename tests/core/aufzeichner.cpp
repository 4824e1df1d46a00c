// A program that tests start in place of real applications and address handlers: it writes what
// it received into the folder named by AUFZEICHNUNG, as "<own name>-<pid>", one line per
// argument ("arg <text>"), per descriptor it holds ("fd <number>") and for where its standard
// input, output and error lead ("ziel <number> <path>"), then ends. It also writes a line to its
// standard output and error, as a chatty program would.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* ordner = std::getenv("AUFZEICHNUNG");
    if (!ordner) return 2;
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* eintrag = readdir(fds)) {
            if (eintrag->d_name[0] == '.' || std::atoi(eintrag->d_name) == dirfd(fds)) continue;
            text += std::string("fd ") + eintrag->d_name + "\n";
        }
        closedir(fds);
    }
    for (int fd = 0; fd <= 2; ++fd) {
        char ziel[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), ziel, sizeof ziel - 1) > 0) text += "ziel " + std::to_string(fd) + " " + ziel + "\n";
    }
    std::fputs("aufzeichner schreibt\n", stdout);
    std::fputs("aufzeichner schreibt\n", stderr);
    std::fflush(stdout);
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1) + "-" + std::to_string(getpid());
    // Written aside and renamed, so a test never reads half a record.
    const std::string ziel = std::string(ordner) + "/" + name;
    const std::string neben = std::string(ordner) + "/." + name;
    std::FILE* datei = std::fopen(neben.c_str(), "w");
    if (!datei) return 3;
    std::fwrite(text.data(), 1, text.size(), datei);
    std::fclose(datei);
    return std::rename(neben.c_str(), ziel.c_str()) == 0 ? 0 : 4;
}
