/*
 * Helpers that the format tests share. Paint fills a graphic with a pattern in which neighbouring
 * pixels differ, and Difference reports the first mismatch in size, format or pixel. Byte helpers
 * move streams and files into vectors. TTempFolder gives each test a private folder that is
 * deleted afterwards. Run and DecodeWithImageMagick call the convert tool and parse its PPM
 * output, so MaxChannelDifference can compare our decoding with an independent one.
 */
#include "FormatTestSupport.h"

#include "imaging/ImageFormat.h"
#include "imaging/LvMisc.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace fmttest {

void Paint(TDibGraphic& G, TImageFormat Format, int W, int H, uint16_t Dpi) {
    G.NewImage(W, H, Format, nullptr, Dpi, Dpi);
    // Palette formats are filled with indices modulo the palette size. Others get RGB values.
    const int entries = HasPalette(Format) ? G.LogPalette.palNumEntries : 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (entries > 0)
                G.SetPixelIndex(x, y, (x * 7 + y * 3 + (x * y) % 5) % entries);
            else
                G.SetPixel(x, y,
                           RGBToColor(uint8_t(x * 255 / Max(1, W - 1)),
                                      uint8_t(y * 255 / Max(1, H - 1)),
                                      uint8_t((x * 13 + y * 29) & 0xFF)));
        }
}

std::string Difference(const TDibGraphic& Expected, const TDibGraphic& Actual, int Tolerance) {
    std::ostringstream out;
    // Size is checked first, then format, and only matching pictures are compared pixel by pixel.
    if (Expected.Width() != Actual.Width() || Expected.Height() != Actual.Height()) {
        out << "size " << Actual.Width() << "x" << Actual.Height() << " instead of "
            << Expected.Width() << "x" << Expected.Height();
        return out.str();
    }
    if (Expected.ImageFormat() != Actual.ImageFormat()) {
        out << "format " << int(Actual.ImageFormat()) << " instead of "
            << int(Expected.ImageFormat());
        return out.str();
    }
    for (int y = 0; y < Expected.Height(); ++y)
        for (int x = 0; x < Expected.Width(); ++x) {
            const TColor e = Expected.GetPixel(x, y);
            const TColor a = Actual.GetPixel(x, y);
            // d is the largest of the three channel differences, so Tolerance bounds each channel
            // separately.
            const int d =
                Max(Max(std::abs(int(RedOf(e)) - RedOf(a)), std::abs(int(GreenOf(e)) - GreenOf(a))),
                    std::abs(int(BlueOf(e)) - BlueOf(a)));
            if (d > Tolerance) {
                // The function returns at once, so std::hex affects only this message.
                out << "pixel (" << x << "," << y << ") is " << std::hex << a << " instead of "
                    << e;
                return out.str();
            }
        }
    return {};
}

std::vector<uint8_t> Bytes(TMemoryStream& S) {
    // Copies the whole stream whatever its position, from Memory() over Size() bytes.
    return std::vector<uint8_t>(S.Memory(), S.Memory() + S.Size());
}

std::vector<uint8_t> SaveToBytes(TDibGraphic& G) {
    TMemoryStream s;
    G.SaveToStream(s);
    return Bytes(s);
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Data) {
    std::ofstream f(Path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TTempFolder::TTempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer. On success,
    // pattern names the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "snapvane-fmt-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
}

TTempFolder::~TTempFolder() {
    // Uses the error_code overload so that a failed removal cannot throw from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

int Run(const std::string& Command, std::string* Output) {
    // Sends standard error into the pipe as well, so Output holds both streams.
    FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (Output)
        *Output = text;
    // pclose returns a wait status, so a command killed by a signal gives -1, as does a failed
    // popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TRgbPicture DecodeWithImageMagick(const std::string& Path, int Page,
                                  const std::string& ExtraOptions) {
    const std::string out = Path + ".peer.ppm";
    std::string log;
    // The bracket suffix tells convert which frame to read, counted from 0. The result is written
    // as an 8-bit PPM beside the input.
    const std::string command = "/usr/bin/convert '" + Path + "[" + std::to_string(Page) + "]' " +
                                ExtraOptions + " -depth 8 -type TrueColor 'ppm:" + out + "'";
    if (Run(command, &log) != 0)
        throw std::runtime_error("ImageMagick could not decode " + Path + ": " + log);
    std::vector<uint8_t> data = ReadFile(out);
    // The PPM is deleted as soon as it has been read into memory.
    std::remove(out.c_str());
    // P6 header: magic, width, height, maxval, one whitespace byte.
    size_t p = 0;
    auto token = [&]() {
        // Skips whitespace and # comments up to the end of their line before reading the next
        // token.
        while (p < data.size() && (std::isspace(data[p]) || data[p] == '#')) {
            if (data[p] == '#')
                while (p < data.size() && data[p] != '\n')
                    ++p;
            else
                ++p;
        }
        std::string t;
        while (p < data.size() && !std::isspace(data[p]))
            t += char(data[p++]);
        return t;
    };
    if (token() != "P6")
        throw std::runtime_error("ImageMagick gave no P6 picture for " + Path);
    TRgbPicture picture;
    picture.Width = std::stoi(token());
    picture.Height = std::stoi(token());
    token(); // maxval 255
    // Skips the single whitespace byte that separates the header from the binary pixels.
    ++p;
    picture.Rgb.assign(data.begin() + long(p), data.end());
    // The data must be exactly 3 bytes per pixel, or the picture is rejected.
    if (picture.Rgb.size() != size_t(picture.Width) * picture.Height * 3)
        throw std::runtime_error("short picture from ImageMagick for " + Path);
    return picture;
}

int MaxChannelDifference(const TDibGraphic& Ours, const TRgbPicture& Theirs) {
    // A size mismatch gives -1 rather than a difference, so callers testing for 0 still fail.
    if (Ours.Width() != Theirs.Width || Ours.Height() != Theirs.Height)
        return -1;
    int worst = 0;
    for (int y = 0; y < Theirs.Height; ++y)
        for (int x = 0; x < Theirs.Width; ++x) {
            const TColor a = Ours.GetPixel(x, y);
            const TColor b = Theirs.At(x, y);
            worst = Max(worst, std::abs(int(RedOf(a)) - RedOf(b)));
            worst = Max(worst, std::abs(int(GreenOf(a)) - GreenOf(b)));
            worst = Max(worst, std::abs(int(BlueOf(a)) - BlueOf(b)));
        }
    return worst;
}

} // namespace fmttest
