/*
 * Helpers shared by the image subcommands. They parse TIFF compression names and strictly
 * digit-only counts, map "-" to a name with a format extension, open standard input on a
 * descriptor of its own, and drain a memory stream to standard output with raw write calls.
 */
#include "cli/ImageCommandSupport.h"

#include "imaging/Exceptions.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 127 valid arguments for
// tolower.
std::string Lower(std::string S) {
    for (char& c : S)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return S;
}

} // namespace

std::optional<TTiffCompression> ParseTiffCompression(const std::string& Name) {
    const std::string name = Lower(Name);
    static const struct {
        const char* Short;
        TTiffCompression Value;
    } shortNames[] = {{"none", tcNone},       {"packbits", tcPackbits},
                      {"g3", tcGroup3_1D},    {"g3-1d", tcGroup3_1D},
                      {"g3-2d", tcGroup3_2D}, {"g4", tcGroup4},
                      {"zlib", tcZLib},       {"deflate", tcZLib},
                      {"zip", tcZLib},        {"jpeg", tcJpeg},
                      {"lzw", tcLZW}};
    // Short names are tried first, and several can map to one value: "deflate" and "zip" both give
    // tcZLib.
    for (const auto& n : shortNames)
        if (name == n.Short)
            return n.Value;
    // Next, each integer from tcNone to tcLZW is tried against its full text in lower case, so any
    // case of the full text matches.
    for (int v = tcNone; v <= tcLZW; ++v)
        if (name == Lower(TiffCompressionText(TTiffCompression(v))))
            return TTiffCompression(v);
    return std::nullopt;
}

std::optional<int> ParseCount(const std::string& Text) {
    // At most nine digits keep the value below 1,000,000,000, inside int, so the loop cannot
    // overflow. An empty text or a sign gives nothing.
    if (Text.empty() || Text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : Text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string FormatNameFor(const std::string& Name, const std::string& Format) {
    if (Name != "-")
        return Name;
    if (Format.empty() || Format == ".")
        throw Exception("\"-\" needs --format EXT to name its format");
    // "png" and ".png" both give "-.png", so the registry sees an extension.
    return Format.front() == '.' ? "-" + Format : "-." + Format;
}

std::unique_ptr<TStream> OpenInput(const std::string& Name) {
    if (Name != "-")
        return std::make_unique<TFileStream>(Name, fmOpenRead);
    // The descriptor is duplicated with close-on-exec, so the stream gets a handle of its own,
    // separate from STDIN_FILENO.
    const int handle = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (handle < 0)
        throw EFOpenError(
            Format("Cannot open file \"%s\". %s", "standard input", std::strerror(errno)));
    return std::make_unique<TFileStream>(handle, "standard input", fmOpenRead);
}

void WriteStandardOutput(TMemoryStream& Stream) {
    const uint8_t* data = Stream.Memory();
    int64_t left = Stream.Size();
    // write may take fewer bytes than asked, so the loop advances by what it took. An EINTR is
    // retried, while zero or any other failure raises.
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError("Stream write error");
        data += n;
        left -= n;
    }
}
