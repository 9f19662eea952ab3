#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Fixtures shared by the format tests: pictures made in code, byte streams, a private
// folder, and the peer tools that check our files from outside.
namespace fmttest {

// A W x H picture in Format whose every pixel differs from its neighbours: palette
// formats cycle through the palette's indices, true colour through a colour ramp.
void Paint(TDibGraphic& G, TImageFormat Format, int W, int H, uint16_t Dpi = 150);

// Empty when Actual matches Expected in size, format, palette and every pixel, else
// a description of the first difference. Tolerance applies per colour channel.
std::string Difference(const TDibGraphic& Expected, const TDibGraphic& Actual, int Tolerance = 0);

std::vector<uint8_t> Bytes(TMemoryStream& S);
std::vector<uint8_t> SaveToBytes(TDibGraphic& G);
void WriteFile(const std::string& Path, const std::vector<uint8_t>& Data);
std::vector<uint8_t> ReadFile(const std::string& Path);

// A fresh folder removed with everything in it at the end of the test.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    const std::string& Path() const { return m_Path; }
    std::string File(const std::string& Name) const { return m_Path + "/" + Name; }

private:
    std::string m_Path;
};

// Runs a shell command; returns its exit code and, through Output, what it printed
// on standard output and standard error.
int Run(const std::string& Command, std::string* Output = nullptr);

// An RGB picture as decoded by ImageMagick (the independent decoder).
struct TRgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb; // top row first, 3 bytes per pixel
    TColor At(int X, int Y) const {
        const uint8_t* p = Rgb.data() + (size_t(Y) * Width + X) * 3;
        return (TColor(p[0]) << 16) | (TColor(p[1]) << 8) | p[2];
    }
};
// Page is 0-based as ImageMagick counts. ExtraOptions go before the output name.
TRgbPicture DecodeWithImageMagick(const std::string& Path, int Page = 0,
                                  const std::string& ExtraOptions = "");

// Largest per-channel difference between our pixels and the peer's; -1 on a size
// mismatch.
int MaxChannelDifference(const TDibGraphic& Ours, const TRgbPicture& Theirs);

// Reads Data (a whole file) with the graphic class G.
template <class G> std::unique_ptr<G> LoadBytes(const std::vector<uint8_t>& Data) {
    auto graphic = std::make_unique<G>();
    TReadOnlyMemoryStream stream(Data.data(), int64_t(Data.size()));
    graphic->LoadFromStream(stream);
    return graphic;
}

// The message of the E that reading Data with G raises, or "no error".
template <class G, class E> std::string LoadBytesError(const std::vector<uint8_t>& Data) {
    try {
        LoadBytes<G>(Data);
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace fmttest
