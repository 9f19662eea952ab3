// The libFuzzer target over the annotation string reader. With one argument "-seeds
// FOLDER" before libFuzzer's own it writes the seed corpus there and ends.
#include "FuzzAnnotations.h"

#include <cstring>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    if (*Argc == 3 && std::strcmp((*Argv)[1], "-seeds") == 0) {
        const std::filesystem::path folder = (*Argv)[2];
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const std::string& seed : fuzz::MakeAnnotationSeeds())
            std::ofstream(folder / ("seed" + std::to_string(n++)), std::ios::binary) << seed;
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzz::FuzzAnnotations(Data, Size);
}
