#pragma once

#include "imaging/formats/TiffGraphic.h"

#include "imaging/DibGraphic.h"
#include "imaging/Stream.h"

#include <memory>
#include <optional>
#include <string>

// Shared by the image subcommands of snapvane-cli.

// The TIFF compression named by Name: a short name (none, packbits, g3, g3-2d, g4,
// zlib, deflate, jpeg, lzw) or the full text ("CCITT Group 4"), any case.
std::optional<TTiffCompression> ParseTiffCompression(const std::string& Name);

// A whole non-negative number, or nothing.
std::optional<int> ParseCount(const std::string& Text);

// "-" as a file name stands for standard input (as IN) or standard output (as OUT). Its
// format cannot come from an extension, so the command's --format EXT names it.

// The name whose extension picks the graphic class for Name: Name itself, or for "-"
// "-.EXT" from Format ("png" or ".png"). Raises Exception when "-" comes without a
// format.
std::string FormatNameFor(const std::string& Name, const std::string& Format);

// Name opened for reading; "-" is standard input, read whole when it is a pipe.
std::unique_ptr<TStream> OpenInput(const std::string& Name);

// Writes all of Stream to standard output; raises EWriteError when it cannot.
void WriteStandardOutput(TMemoryStream& Stream);
