#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The annotation string reader as a fuzz entry: Data is read as an annotation string by
// an editor over a small image, and every mark read is rendered. Reading errors are
// expected; a crash, a sanitizer report or a hang is a finding. Creates an offscreen
// QApplication on first use.
namespace fuzz {
int FuzzAnnotations(const uint8_t* Data, size_t Size);
// Strings our writer makes: every kind, texts with brackets, pictures in every format.
std::vector<std::string> MakeAnnotationSeeds();
} // namespace fuzz
