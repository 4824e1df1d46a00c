// The real program, with each argument added as a script to every page: a test acts as a page would.
// An argument after "--frueh" runs before the bridge instead, to watch what the bridge sends.
#include <string_view>

#include "main.hpp"

int main(int argc, char** argv) {
    wortfang::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--frueh" && i + 1 < argc)
            options.early_scripts.emplace_back(argv[++i]);
        else
            options.extra_scripts.emplace_back(argv[i]);
    }
    return wortfang::run(options);
}
