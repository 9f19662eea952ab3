#include "cli/ImageCommandSupport.h"

#include <cctype>

namespace {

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
    for (const auto& n : shortNames)
        if (name == n.Short)
            return n.Value;
    for (int v = tcNone; v <= tcLZW; ++v)
        if (name == Lower(TiffCompressionText(TTiffCompression(v))))
            return TTiffCompression(v);
    return std::nullopt;
}

std::optional<int> ParseCount(const std::string& Text) {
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
