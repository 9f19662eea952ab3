#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry point per reader, shared by the libFuzzer targets and the replay test.
// Each reads Data as a file of its format; errors of the format are expected and
// swallowed, anything else (a crash, a sanitizer report, a hang) is a finding.
namespace fuzz {

int FuzzBitmap(const uint8_t* Data, size_t Size);
int FuzzPng(const uint8_t* Data, size_t Size);
int FuzzJpeg(const uint8_t* Data, size_t Size);
int FuzzTiff(const uint8_t* Data, size_t Size);
int FuzzPdf(const uint8_t* Data, size_t Size);
int FuzzPcx(const uint8_t* Data, size_t Size);
int FuzzDcx(const uint8_t* Data, size_t Size);
int FuzzTga(const uint8_t* Data, size_t Size);
int FuzzPnm(const uint8_t* Data, size_t Size);
int FuzzIco(const uint8_t* Data, size_t Size);
int FuzzMetafile(const uint8_t* Data, size_t Size);
int FuzzEps(const uint8_t* Data, size_t Size);

struct TFuzzReader {
    const char* Name; // "bmp", "png", "jpeg", "tiff"
    int (*Entry)(const uint8_t*, size_t);
};
const std::vector<TFuzzReader>& Readers();

// Small files of every variant our writers make, for the reader called Name.
std::vector<std::vector<uint8_t>> MakeSeeds(const std::string& Name);
std::vector<std::vector<uint8_t>> MakePdfSeeds();
// pcx, dcx, tga, pnm, ico, wmf, eps
std::vector<std::vector<uint8_t>> MakeFileFormatSeeds(const std::string& Name);

} // namespace fuzz
