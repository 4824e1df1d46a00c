// Writes the core's command and event catalogue as JSON, for the views' contract tests.
//   catalogue-json <out.json>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/catalogue.hpp"

// Writes the dumped catalogue to a sibling file ending in .tmp and renames it onto the target only
// once the flush has succeeded, so a failed write leaves an existing target as it was.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: catalogue-json <ausgabe.json>\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    const std::filesystem::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << app::catalogue_json().dump(2) << '\n';
        // An open that failed has already set the stream's error state, so this one test covers it
        // too.
        if (!out.flush()) {
            std::fprintf(stderr, "catalogue-json: %s nicht schreibbar\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "catalogue-json: %s: %s\n", target.c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
