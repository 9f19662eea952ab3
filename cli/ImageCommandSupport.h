#pragma once

#include "imaging/formats/TiffGraphic.h"

#include <optional>
#include <string>

// Shared by the image subcommands of snapvane-cli.

// The TIFF compression named by Name: a short name (none, packbits, g3, g3-2d, g4,
// zlib, deflate, jpeg, lzw) or the full text ("CCITT Group 4"), any case.
std::optional<TTiffCompression> ParseTiffCompression(const std::string& Name);

// A whole non-negative number, or nothing.
std::optional<int> ParseCount(const std::string& Text);
