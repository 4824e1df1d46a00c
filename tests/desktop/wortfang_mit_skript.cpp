// The real program, with each argument added as a script to every page: a test acts as a page would.
#include "main.hpp"

int main(int argc, char** argv) {
    wortfang::RunOptions options;
    for (int i = 1; i < argc; ++i) options.extra_scripts.emplace_back(argv[i]);
    return wortfang::run(options);
}
