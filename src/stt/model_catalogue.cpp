/*
 * Holds a fixed table of downloadable models and answers questions about it. Lookups go by exact
 * file name, and both the search and the recommendation rest on the same names, so a renamed entry
 * has to be changed in recommended_model too.
 */
#include "stt/model_catalogue.hpp"

namespace stt {

namespace {

constexpr std::uint64_t MiB(std::uint64_t n) { return n * 1024 * 1024; }
// Takes tenths so that a size such as 1.5 GiB stays in integers: 15 gives 15 * 1073741824 / 10 =
// 1610612736 bytes.
constexpr std::uint64_t GiB_tenths(std::uint64_t tenths) { return tenths * 1024 * 1024 * 1024 / 10; }

}  // namespace

const std::vector<CatalogueModel>& model_catalogue() {
    // Built on the first call and kept until the program ends, so the pointers find_in_catalogue
    // hands out stay valid.
    static const std::vector<CatalogueModel> models = {
        {"ggml-tiny.bin", MiB(75), "bd577a113a864445d4c299885e0cb97d4ba92b5f",
         "Am schnellsten, aber oft ungenau – für sehr schwache Rechner; etwa 0,3 GB Arbeitsspeicher"},
        {"ggml-base.bin", MiB(142), "465707469ff3a37a2b9b8d8f89f2f99de7299dac",
         "Schnell und brauchbar genau – gut für Rechner mit zwei Kernen; etwa 0,4 GB Arbeitsspeicher"},
        {"ggml-small.bin", MiB(466), "55356645c2b361a969dfd0ef2c5a50d530afd8d5",
         "Genau bei mittlerem Tempo; etwa 0,9 GB Arbeitsspeicher"},
        // Published without a size or sum: the size is the file's usual one, the check is a load.
        {"ggml-small-q5_1.bin", MiB(181), std::nullopt,
         "Fast so genau wie small, aber kleiner und schneller – die Empfehlung für die meisten Rechner; etwa 0,5 GB "
         "Arbeitsspeicher"},
        {"ggml-medium.bin", GiB_tenths(15), "fd9727b6e1217c2f614f9b698455c4ffd82463b4",
         "Sehr genau, aber langsam – für schnelle Rechner; etwa 2,1 GB Arbeitsspeicher"},
        {"ggml-large-v3-turbo.bin", GiB_tenths(15), "4af2b29d7ec73d781377bfd1758ca957a807e941",
         "Fast so genau wie die größten Modelle und schneller als medium – für schnelle Rechner; etwa 1,8 GB "
         "Arbeitsspeicher"},
        {"ggml-large-v3-turbo-q5_0.bin", MiB(547), "e050f7970618a659205450ad97eb95a18d69c9ee",
         "Wie large-v3-turbo, verkleinert: kaum ungenauer, weniger Speicher; etwa 1 GB Arbeitsspeicher"},
    };
    return models;
}

const CatalogueModel* find_in_catalogue(std::string_view file) {
    for (const auto& model : model_catalogue())
        if (model.file == file) return &model;
    return nullptr;
}

// Two threads or fewer, zero and negative counts included, give base; three or more give the
// quantised small.
std::string_view recommended_model(int threads) { return threads <= 2 ? "ggml-base.bin" : "ggml-small-q5_1.bin"; }

}  // namespace stt
