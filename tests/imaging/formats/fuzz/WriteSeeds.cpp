// Writes the seed corpus of every reader into FOLDER/<reader>/, for the fuzzers.
#include "FuzzEntries.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

// For each reader, creates FOLDER/<name> and writes its seeds as binary files seed0, seed1 and so
// on, with numbering starting again per reader. Returns 1 unless exactly one argument is given.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_fuzz_seeds FOLDER\n");
        return 1;
    }
    for (const fuzz::TFuzzReader& reader : fuzz::Readers()) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / reader.Name;
        // Creates missing parents too, and an existing folder is not an error.
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const auto& seed : fuzz::MakeSeeds(reader.Name)) {
            std::ofstream f(folder / ("seed" + std::to_string(n++)), std::ios::binary);
            f.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
    }
    return 0;
}
