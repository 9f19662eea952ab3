/*
 * Loads and saves TTiffGraphic pages through libtiff over a TStream. A load wraps the stream in a
 * TReadView and opens it through client procedures. It selects the page's directory and picks a
 * pixel format from its tags. It then decodes by one of five paths (16-bit scanlines, fax rows
 * with damage recovery, libtiff's RGBA conversion, row by row, or strip by strip) and finishes
 * with inversion or rotation. A save sets the compression and descriptive tags and writes every
 * row with TIFFWriteScanline. Shared state: a process-wide warning hook guarded by a mutex, a
 * per-thread pointer that collects libtiff warnings, and a one-time library set-up that registers
 * the private tags.
 */
#include "imaging/formats/TiffGraphic.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Guards g_WarningHook, which SetTiffWarningHook replaces and ShowWarning reads.
std::mutex g_WarningLock;
TTiffWarningHook g_WarningHook;

void ShowWarning(const std::string& Message) {
    // The hook is copied under the lock and called after releasing it. A hook that itself calls
    // SetTiffWarningHook therefore does not block on the lock.
    TTiffWarningHook hook;
    {
        std::lock_guard lock(g_WarningLock);
        hook = g_WarningHook;
    }
    if (hook)
        hook(Message);
    else
        std::fprintf(stderr, "TIFF warning: %s\n", Message.c_str());
}

// libtiff's warnings are kept only while a reader collects them (the decoder's reports
// of damage it read past); other warnings are not shown.
constexpr size_t kMaxCollectedWarnings = 8;
// Points at the list of the TCollectWarnings active on this thread; null otherwise. Warnings
// raised on other threads or outside such a scope are dropped.
thread_local std::vector<std::string>* t_CollectedWarnings = nullptr;

// Each message is formatted into 512 bytes, so longer text is cut to 511 characters. Once eight
// are held, further ones are ignored.
void CollectWarning(const char* /*Module*/, const char* Pattern, va_list Arguments) {
    if (t_CollectedWarnings == nullptr || t_CollectedWarnings->size() >= kMaxCollectedWarnings)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, Pattern, Arguments);
    t_CollectedWarnings->push_back(text);
}

// Installs Into for the scope's lifetime and clears it on exit, including when an exception leaves
// the scope. The destructor sets null rather than restoring a previous list, so only one collector
// per thread can be active.
struct TCollectWarnings {
    explicit TCollectWarnings(std::vector<std::string>& Into) { t_CollectedWarnings = &Into; }
    ~TCollectWarnings() { t_CollectedWarnings = nullptr; }
};

// ---- library set-up: the private tags and silence

TIFFExtendProc g_ParentExtender = nullptr;

// Tag extender run by libtiff for each opened handle. It merges kCustomTiffTagCount ASCII tags
// numbered from kFirstCustomTiffTag and named "Private<n>", then chains to the extender that was
// installed before. The descriptions are static and built once, so they stay valid for every
// handle they are merged into.
void ExtendTags(TIFF* Tif) {
    static char names[kCustomTiffTagCount][16];
    static TIFFFieldInfo fields[kCustomTiffTagCount];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kCustomTiffTagCount; ++i) {
            std::snprintf(names[i], sizeof names[i], "Private%u", kFirstCustomTiffTag + i);
            // Variable read and write counts, ASCII type, changeable, and no passed count.
            // TIFFGetField therefore hands back a plain char pointer, which is what TextField
            // expects.
            fields[i] = {kFirstCustomTiffTag + uint32_t(i),
                         TIFF_VARIABLE,
                         TIFF_VARIABLE,
                         TIFF_ASCII,
                         FIELD_CUSTOM,
                         1,
                         0,
                         names[i]};
        }
    });
    TIFFMergeFieldInfo(Tif, fields, kCustomTiffTagCount);
    if (g_ParentExtender)
        g_ParentExtender(Tif);
}

// Runs once per process; OpenTiff calls it before every open. It keeps the previous tag extender
// for ExtendTags to chain to and routes warnings to CollectWarning.
void StartTiffLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_ParentExtender = TIFFSetTagExtender(ExtendTags);
        // libtiff's errors are not shown: failures arrive as return values.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(CollectWarning);
    });
}

// ---- client procedures over a TStream. They never let an exception into libtiff.

struct TClient {
    // The stream the procedures read, write and seek; owned by the caller, not by the client.
    TStream* Stream;
    // The stream's bytes when they can be mapped (reading only), else null.
    const uint8_t* Base = nullptr;
    int64_t Size = 0;
};

// The handle libtiff passes back is the TClient given to TIFFClientOpenExt.
TStream& StreamOf(thandle_t H) {
    return *static_cast<TClient*>(H)->Stream;
}

// A stream exception becomes -1, which libtiff takes as a failed read.
tmsize_t ReadProc(thandle_t H, void* Buffer, tmsize_t Size) {
    try {
        return tmsize_t(StreamOf(H).Read(Buffer, Size));
    } catch (...) {
        return -1;
    }
}
tmsize_t WriteProc(thandle_t H, void* Buffer, tmsize_t Size) {
    try {
        return tmsize_t(StreamOf(H).Write(Buffer, Size));
    } catch (...) {
        return -1;
    }
}
// SEEK_SET and SEEK_CUR map to their origins; any other Whence is taken as the end. A negative
// result or an exception is reported as -1.
toff_t SeekProc(thandle_t H, toff_t Offset, int Whence) {
    try {
        const TSeekOrigin origin =
            Whence == SEEK_SET ? soBeginning : (Whence == SEEK_CUR ? soCurrent : soEnd);
        const int64_t position = StreamOf(H).Seek(int64_t(Offset), origin);
        return position < 0 ? toff_t(-1) : toff_t(position);
    } catch (...) {
        return toff_t(-1);
    }
}
// Nothing to close: the stream outlives the handle and belongs to the caller.
int CloseProc(thandle_t) {
    return 0;
}
// An exception reports size 0.
toff_t SizeProc(thandle_t H) {
    try {
        return toff_t(StreamOf(H).Size());
    } catch (...) {
        return 0;
    }
}
// Returning 0 when there is no Base makes libtiff read through ReadProc instead of a mapping.
int MapProc(thandle_t H, void** Base, toff_t* Size) {
    const TClient& client = *static_cast<TClient*>(H);
    if (client.Base == nullptr)
        return 0;
    *Base = const_cast<uint8_t*>(client.Base);
    *Size = toff_t(client.Size);
    return 1;
}
// Mappings are released by TReadView's destructor, not by libtiff.
void UnmapProc(thandle_t, void*, toff_t) {}

// The bytes of a stream that is being read, mapped for libtiff: without a mapping
// libtiff refuses uncompressed tiles whose buffer it rounds up. Files are mapped
// from the disk, memory streams used in place, other streams copied into memory.
class TReadView {
public:
    // Each branch ends in Set, which rewinds the chosen stream to 0. For a memory stream that is
    // the caller's own stream. In the copy case, the source's position is restored before that.
    explicit TReadView(TStream& Stream) {
        if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
            Set(memory, memory->Memory(), memory->Size());
        } else if (auto* file = dynamic_cast<TFileStream*>(&Stream); file && Map(*file)) {
            Set(file, m_Mapping, m_MappingSize);
        } else {
            const int64_t position = Stream.Position();
            Stream.SetPosition(0);
            m_Copy.CopyFrom(Stream, Stream.Size());
            Stream.SetPosition(position);
            Set(&m_Copy, m_Copy.Memory(), m_Copy.Size());
        }
    }
    // Only a file mapping needs releasing; the memory and copied cases own nothing outside m_Copy.
    ~TReadView() {
        if (m_Mapping != nullptr)
            ::munmap(m_Mapping, size_t(m_MappingSize));
    }
    TReadView(const TReadView&) = delete;
    TReadView& operator=(const TReadView&) = delete;
    TClient& Client() { return m_Client; }

private:
    // An empty stream gets a null Base, so MapProc reports no mapping rather than a zero-length
    // one.
    void Set(TStream* S, const uint8_t* Base, int64_t Size) {
        m_Client.Stream = S;
        m_Client.Base = Size > 0 ? Base : nullptr;
        m_Client.Size = Size;
        S->SetPosition(0);
    }
    // Opens the file again by name and maps it read-only and private. The descriptor is closed
    // right after mmap, because a POSIX mapping stays valid without it. Empty files, open failures
    // and mmap failures return false, which leads to the copy path.
    bool Map(TFileStream& File) {
        const int64_t size = File.Size();
        if (size <= 0)
            return false;
        const int handle = ::open(File.FileName().c_str(), O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            return false;
        void* mapping = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, handle, 0);
        ::close(handle);
        if (mapping == MAP_FAILED)
            return false;
        m_Mapping = static_cast<uint8_t*>(mapping);
        m_MappingSize = size;
        return true;
    }

    // Client points into m_Copy in the copy case, so the view must outlive every handle opened on
    // its client.
    TClient m_Client{};
    TMemoryStream m_Copy;
    uint8_t* m_Mapping = nullptr;
    int64_t m_MappingSize = 0;
};

// Deleter for unique_ptr, so TIFFClose runs on every exit, including exceptions.
struct TTiffCloser {
    void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// libtiff keeps &Client, so Client must outlive the returned handle. A failed open throws
// ETiffError instead of returning null.
TTiffHandle OpenTiff(TClient& Client, const char* Mode) {
    StartTiffLibrary();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // One allocation of libtiff may not exceed what a sane page needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 30);
    TIFF* tif = TIFFClientOpenExt("", Mode, &Client, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr)
        throw ETiffError("ETiffError TIFFOpen");
    return TTiffHandle(tif);
}

// Strips larger than this are read row by row.
constexpr int64_t kMaxStripBuffer = int64_t(16) << 20;

// Decoded bytes per byte of the file a page may claim: through the RGBA conversion
// (image and raster together), and row by row.
constexpr int64_t kMaxRgbaRatio = 1024;
// Both ratios go to readlimits::Plausible in LoadImage, together with the stream's size.
constexpr int64_t kMaxRowRatio = 4096;

// ---- pixel helpers

// Every pixel's index becomes its opposite in the format's grey ramp.
void InvertPixels(TDibGraphic& G) {
    const int width = G.Width();
    const int height = G.Height();
    // For 1- and 4-bit formats, complementing whole bytes complements every packed index. For
    // example, 0x3A becomes 0xC5, turning 3 into 12 and 10 into 5, which is 15 minus each value.
    // Wider formats subtract from 255 per row, over the pixels only.
    switch (G.ImageFormat()) {
    case ifBlackWhite:
    case ifGray16:
    case ifColor16:
        for (int64_t i = 0; i < G.ImageSize(); ++i)
            G.Bits()[i] = uint8_t(~G.Bits()[i]);
        break;
    case ifGray256:
    case ifColor256:
        for (int y = 0; y < height; ++y) {
            uint8_t* row = G.ScanLine(y);
            for (int x = 0; x < width; ++x)
                row[x] = uint8_t(255 - row[x]);
        }
        break;
    case ifTrueColor:
        for (int y = 0; y < height; ++y) {
            uint8_t* row = G.ScanLine(y);
            for (int x = 0; x < 3 * width; ++x)
                row[x] = uint8_t(255 - row[x]);
        }
        break;
    }
}

// Works from a copy of the bits. Output row y takes source row height-1-y, as sourceRow places
// rows at (height-Row-1)*stride in the copy, and pixel x takes pixel width-1-x.
void Rotate180(TDibGraphic& G) {
    const int width = G.Width();
    const int height = G.Height();
    const int stride = G.BytesPerLine();
    std::vector<uint8_t> source(G.Bits(), G.Bits() + G.ImageSize());
    auto sourceRow = [&](int Row) { return source.data() + int64_t(height - Row - 1) * stride; };
    const int bits = G.BitCount();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = sourceRow(height - 1 - y);
        uint8_t* to = G.ScanLine(y);
        // The 1- and 4-bit cases only OR bits in, so the row and its padding start at zero.
        std::memset(to, 0, size_t(stride));
        for (int x = 0; x < width; ++x) {
            const int sx = width - 1 - x;
            switch (bits) {
            case 1:
                if (from[sx >> 3] & (0x80 >> (sx & 7)))
                    to[x >> 3] |= uint8_t(0x80 >> (x & 7));
                break;
            case 4: {
                // An even index is the high nibble. For example, sx=5 reads the low nibble of byte
                // 2, and x=4 writes the high nibble of byte 2.
                const int v = (sx & 1) ? (from[sx >> 1] & 0x0F) : (from[sx >> 1] >> 4);
                to[x >> 1] |= uint8_t((x & 1) ? v : (v << 4));
                break;
            }
            case 8:
                to[x] = from[sx];
                break;
            // Any other bit count is treated as 24-bit, three bytes per pixel.
            default:
                std::memcpy(to + 3 * x, from + 3 * sx, 3);
                break;
            }
        }
    }
}

// T must match the type libtiff stores for Tag. Present, when given, tells whether the tag was set
// at all.
template <class T> T Field(TIFF* Tif, uint32_t Tag, T Default, bool* Present = nullptr) {
    T value{};
    const bool present = TIFFGetField(Tif, Tag, &value) != 0;
    if (Present)
        *Present = present;
    return present ? value : Default;
}

// An absent tag or a null pointer gives an empty string.
std::string TextField(TIFF* Tif, uint32_t Tag) {
    const char* value = nullptr;
    if (TIFFGetField(Tif, Tag, &value) == 0 || value == nullptr)
        return {};
    return value;
}

// Centimetre values are scaled by 2.54, so 118.11 per cm gives 300 dpi; any other unit counts as
// inches. Zero, negative and NaN give 0, and the result is capped at 65535.
uint16_t ResolutionOf(float Value, uint16_t Unit) {
    double dpi = Unit == RESUNIT_CENTIMETER ? double(Value) * 2.54 : double(Value);
    if (!(dpi > 0))
        return 0;
    return uint16_t(Min(std::lround(dpi), 65535L));
}

// Fax codes are allowed only for 1-bit images and JPEG only for 8-bit grey or true colour. Any
// other value up to tcLZW suits every format, and values beyond tcLZW are refused.
bool AllowedFor(TTiffCompression Value, TImageFormat Format) {
    switch (Value) {
    case tcGroup3_1D:
    case tcGroup3_2D:
    case tcGroup4:
        return Format == ifBlackWhite;
    case tcJpeg:
        return Format == ifGray256 || Format == ifTrueColor;
    default:
        return Value <= tcLZW;
    }
}

} // namespace

TTiffCompression TiffCompressionForFormat(TImageFormat Format) {
    switch (Format) {
    case ifBlackWhite:
        return tcGroup4;
    case ifTrueColor:
        return tcJpeg;
    default:
        return tcPackbits;
    }
}

// The table follows the enum's order, indexed by value; values past tcLZW give an empty string.
std::string TiffCompressionText(TTiffCompression Value) {
    static const char* const texts[] = {
        "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib",
        "JPEG", "LZW"};
    return Value <= tcLZW ? texts[Value] : "";
}

// Only the first private tag is enabled by default, both for reading and for writing.
TTiffGraphic::TTiffGraphic() {
    CustomTags[0].ReadEnabled = 1;
    CustomTags[0].WriteEnabled = 1;
}

// A refusal throws ELumivorError naming both the compression and the format, and leaves
// m_Compression unchanged.
void TTiffGraphic::SetCompression(TTiffCompression Value) {
    if (!AllowedFor(Value, ImageFormat()))
        throw ELumivorError(Format("%s compression not supported with %s images",
                                   TiffCompressionText(Value).c_str(),
                                   ImageFormatDescription(ImageFormat()).c_str()));
    m_Compression = Value;
}

// For example, 0 becomes 1, and 5,000,000,000 becomes 2147483647.
void TTiffGraphic::SetRowsPerStrip(int64_t Value) {
    m_RowsPerStrip = int32_t(Clamp<int64_t>(Value, 1, 2147483647));
}

// Resets the compression to Group 4 for 1-bit images and Packbits otherwise, whatever was set
// before.
void TTiffGraphic::NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                            uint16_t XDpi, uint16_t YDpi) {
    TDibGraphic::NewImage(Width, Height, Format, Palette, XDpi, YDpi);
    m_Compression = Format == ifBlackWhite ? tcGroup4 : tcPackbits;
}

void TTiffGraphic::Assign(const TGraphic* Source) {
    TDibGraphic::Assign(Source);
    if (auto* tiff = dynamic_cast<const TTiffGraphic*>(Source))
        m_RowsPerStrip = tiff->m_RowsPerStrip;
}

// The directory opened with the file counts as 1, and each further directory read adds one. A
// stream without a readable first directory throws from OpenTiff.
int TTiffGraphic::GetImageCount(TStream& Stream) {
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    TReadView view(s);
    TTiffHandle tif = OpenTiff(view.Client(), "r");
    int count = 1;
    while (TIFFReadDirectory(tif.get()) != 0)
        ++count;
    return count;
}

// PageNumber is 1-based.
void TTiffGraphic::LoadImage(TStream& Stream, int PageNumber) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    TReadView view(s);
    // "c": strips as the file has them, so that RowsPerStrip is the file's. "m": strips
    // are read through the stream, so a file's pages do not sit in memory beside the
    // decoded image; only tiled pages need the mapping (see TReadView).
    TTiffHandle handle = OpenTiff(view.Client(), "rcm");
    TIFF* tif = handle.get();
    // A PageNumber below 1 is rejected before it is cast to a directory index.
    if (PageNumber < 1 || TIFFSetDirectory(tif, tdir_t(PageNumber - 1)) == 0)
        throw ETiffError("ETiffError TIFFSetDirectory");
    // A tiled page is reopened without "m", so libtiff may use the mapping. The stream is rewound
    // first, and the directory is selected again on the new handle.
    if (TIFFIsTiled(tif)) {
        handle.reset();
        view.Client().Stream->SetPosition(0);
        handle = OpenTiff(view.Client(), "rc");
        tif = handle.get();
        if (TIFFSetDirectory(tif, tdir_t(PageNumber - 1)) == 0)
            throw ETiffError("ETiffError TIFFSetDirectory");
    }

    const uint32_t width = Field<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = Field<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
    uint16_t photometric = Field<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, 0);
    uint16_t compression = 1;
    // Absent tags take libtiff's defaults, such as no compression and one sample per pixel.
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    bool hasBits = false;
    uint16_t bitsPerSample = Field<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 0, &hasBits);
    uint16_t planar = 1, orientation = 1, resolutionUnit = RESUNIT_INCH, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const float xres = Field<float>(tif, TIFFTAG_XRESOLUTION, 0.0f);
    const float yres = Field<float>(tif, TIFFTAG_YRESOLUTION, 0.0f);

    const bool ccitt = compression == COMPRESSION_CCITTRLE ||
                       compression == COMPRESSION_CCITTFAX3 ||
                       compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
    // Fax data without BitsPerSample are taken as 1-bit; any other page without it is refused.
    if (!hasBits) {
        if (!ccitt)
            throw ETiffError("ETiffError Bits per sample not specified");
        bitsPerSample = 1;
    }
    // Dimensions must fit in int for NewImage and ScanLine.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || samples == 0)
        throw ETiffError("ETiffError TIFFReadDirectory");

    const uint16_t xdpi = ResolutionOf(xres, resolutionUnit);
    const uint16_t ydpi = ResolutionOf(yres, resolutionUnit);

    // Bytes per pixel: the scanline's bytes over its width, rounded half to even.
    const int64_t scanlineSize = int64_t(TIFFScanlineSize64(tif));
    const double ratio = double(scanlineSize) / double(width);
    // For example, 8-bit RGB 100 wide has a 300-byte scanline, giving 3 and pixelBits 24. 4-bit
    // grey 100 wide gives 50/100=0.5, which rounds to 0 and becomes 1, giving pixelBits 4.
    const int64_t bytesPerPixel = Max<int64_t>(1, std::llrint(ratio));
    const bool tiled = TIFFIsTiled(tif) != 0;
    const int64_t pixelBits = bytesPerPixel * bitsPerSample;
    const bool grey =
        photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // Palette pages keep their indices only at these sample depths.
    const bool paletteSamples = photometric == PHOTOMETRIC_PALETTE &&
                                (bitsPerSample == 1 || bitsPerSample == 2 || bitsPerSample == 4 ||
                                 bitsPerSample == 8 || bitsPerSample == 16);
    // Photometric interpretations other than grey, RGB and palette (CMYK, YCbCr, Lab,
    // ...) only the RGBA conversion knows.
    bool rgba = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG || tiled ||
                photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_YCBCR ||
                bitsPerSample > 8 || planar > 1 ||
                !(pixelBits == 1 || pixelBits == 4 || pixelBits == 8 || pixelBits == 24) ||
                !(grey || photometric == PHOTOMETRIC_RGB || paletteSamples);

    // Fax pages are always treated as min-is-white. Their 1-bit rows are then inverted after
    // decoding, matching Write, which stores fax pages as min-is-white with inverted rows.
    if (ccitt && photometric == PHOTOMETRIC_MINISBLACK)
        photometric = PHOTOMETRIC_MINISWHITE;
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;

    TImageFormat format = ifTrueColor;
    TLogPalette palette{};
    const TLogPalette* paletteToUse = nullptr;
    bool invert = false;
    bool sixteenBit = false;
    // Maps whose entries are all below 256 are taken as 8-bit values. Otherwise each entry is
    // scaled from 16 bits: 65535 gives 255 and 32768 gives 127.
    if (paletteSamples) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || !red || !green ||
            !blue)
            throw ETiffError("ETiffError TIFFGetField: Tag = 320");
        // For 16-bit samples the whole map of 65536 entries is scanned, but only 256 are used:
        // palette entry i comes from map entry i*256.
        const int64_t mapEntries = int64_t(1) << bitsPerSample;
        bool eightBit = true;
        for (int64_t i = 0; i < mapEntries && eightBit; ++i)
            eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        // 16-bit samples keep their high byte as the index: entry i stands for i << 8.
        const int step = bitsPerSample == 16 ? 256 : 1;
        const int entries = int(Min<int64_t>(mapEntries, 256));
        palette.palVersion = kPaletteVersion;
        palette.palNumEntries = uint16_t(entries);
        for (int i = 0; i < entries; ++i) {
            const int64_t m = int64_t(i) * step;
            auto scale = [&](uint16_t V) {
                return eightBit ? uint8_t(V & 0xFF) : uint8_t(uint32_t(V) * 255 / 65535);
            };
            palette.palPalEntry[i] = {scale(red[m]), scale(green[m]), scale(blue[m]), 0};
        }
        paletteToUse = &palette;
        // A two-colour map keeps its 1-bit pixels.
        format = bitsPerSample == 1 ? ifBlackWhite : (bitsPerSample <= 4 ? ifColor16 : ifColor256);
        // The decode branches test sixteenBit before rgba. An untiled 16-bit page, which sets rgba
        // through bitsPerSample > 8, is therefore still read by scanline.
        sixteenBit = bitsPerSample == 16 && !tiled;
    } else if (grey && bitsPerSample == 1) {
        format = ifBlackWhite;
        invert = minIsWhite;
    } else if (grey && bitsPerSample == 4) {
        format = ifGray16;
        invert = minIsWhite && !rgba;
    } else if (grey && bitsPerSample == 8) {
        format = ifGray256;
        invert = minIsWhite && !rgba;
    } else if (grey && bitsPerSample == 16) {
        format = ifGray256;
        sixteenBit = !tiled && planar == 1;
        invert = minIsWhite && sixteenBit;
    }
    // Untiled fax pages always decode by scanline, even where the test above chose the RGBA
    // conversion.
    if (ccitt && !tiled)
        rgba = false;

    // Refused before anything is allocated: a header claiming more than its coded data
    // could fill. The RGBA conversion holds a raster of 4 bytes per pixel besides the
    // image, and what it decodes (JPEG, tiles of Deflate or LZW) expands at most about
    // a thousand to one; rows of fax or packed samples may expand further.
    const int64_t imageBytes = BytesPerLineOf(width, BitCountOfFormat(format)) * int64_t(height);
    const int64_t decoded = rgba ? imageBytes + int64_t(width) * height * 4 : imageBytes;
    if (!readlimits::Plausible(decoded, s.Size(), rgba ? kMaxRgbaRatio : kMaxRowRatio))
        throw ETiffError("ETiffError TIFFReadDirectory");
    // Runs TTiffGraphic::NewImage, which resets the compression; the switch below replaces it with
    // the file's.
    NewImage(int(width), int(height), format, paletteToUse, xdpi, ydpi);

    // Disabled private tags keep the values they had before the load.
    for (int i = 0; i < kCustomTiffTagCount; ++i)
        if (CustomTags[i].ReadEnabled)
            CustomTags[i].Value = TextField(tif, kFirstCustomTiffTag + uint32_t(i));
    DocumentName = TextField(tif, TIFFTAG_DOCUMENTNAME);
    ImageDescription = TextField(tif, TIFFTAG_IMAGEDESCRIPTION);
    Make = TextField(tif, TIFFTAG_MAKE);
    Model = TextField(tif, TIFFTAG_MODEL);
    PageName = TextField(tif, TIFFTAG_PAGENAME);
    Software = TextField(tif, TIFFTAG_SOFTWARE);
    DateTime = TextField(tif, TIFFTAG_DATETIME);
    Artist = TextField(tif, TIFFTAG_ARTIST);
    HostComputer = TextField(tif, TIFFTAG_HOSTCOMPUTER);

    // SetCompression checks against the format just chosen. A fax-coded page that did not become
    // 1-bit, for example, throws ELumivorError here, after the image was allocated.
    switch (compression) {
    case COMPRESSION_NONE:
        SetCompression(tcNone);
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        SetCompression(tcGroup3_1D);
        break;
    case COMPRESSION_CCITTFAX3: {
        uint32_t options = 0;
        const bool present = TIFFGetField(tif, TIFFTAG_T4OPTIONS, &options) != 0;
        SetCompression(present && (options & GROUP3OPT_2DENCODING) ? tcGroup3_2D : tcGroup3_1D);
        break;
    }
    case COMPRESSION_CCITTFAX4:
        SetCompression(tcGroup4);
        break;
    case COMPRESSION_LZW:
        SetCompression(tcLZW);
        break;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        SetCompression(tcJpeg);
        break;
    case COMPRESSION_PACKBITS:
        SetCompression(tcPackbits);
        break;
    case COMPRESSION_ADOBE_DEFLATE: // the registered code for the same Deflate data
    case COMPRESSION_DEFLATE:
        SetCompression(tcZLib);
        break;
    default:
        throw ETiffError(Format("ETiffError Unsupported compression tag, %d", compression));
    }

    // With no tag the page is one strip of 2147483647 rows, and UINT32_MAX means the whole page;
    // any other value is clamped.
    uint32_t rows = 0;
    if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows) == 0)
        m_RowsPerStrip = 2147483647;
    else if (rows == UINT32_MAX)
        m_RowsPerStrip = int32_t(height);
    else
        SetRowsPerStrip(rows);

    const int stride = BytesPerLine();
    // Rows of red-green-blue samples, turned into the buffer's blue-green-red; any
    // other layout is copied as it is, never beyond the shorter of the two rows.
    const bool rgbRows =
        bytesPerPixel == 3 && format == ifTrueColor && scanlineSize >= 3 * int64_t(width);
    // Each pixel keeps the high byte of its first sample. 0x1234 becomes index 0x12, whose palette
    // colour, for a palette page, came from map entry 0x1200. Pixels past the decoded samples are
    // left unset.
    if (sixteenBit) {
        std::vector<uint8_t> line(size_t(Max<int64_t>(scanlineSize, 1)));
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                throw ETiffError("ETiffError TIFFReadScanline");
            const uint16_t* sample = reinterpret_cast<const uint16_t*>(line.data());
            const int64_t available = scanlineSize / 2;
            for (uint32_t x = 0; x < width; ++x) {
                const int64_t i = int64_t(x) * samples;
                if (i < available)
                    SetPixelIndex(int(x), int(y), sample[i] >> 8);
            }
            previous = FireProgress(this, y, 0, previous, height - 1, OnProgress);
        }
    } else if (ccitt && !rgba) {
        // Fax data are often damaged (a line ended early, a bad code word). A line that
        // cannot be decoded ends its strip: the rows before it stay, it and the rest of
        // the strip are white, the next strip is decoded afresh, and the page opens with
        // a warning.
        std::vector<uint8_t> line(size_t(Max<int64_t>(scanlineSize, stride)));
        // The line buffer holds the larger of the two row sizes, and only the smaller is copied.
        const size_t bytes = size_t(Min<int64_t>(scanlineSize, stride));
        uint32_t stripRows = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
        stripRows = Clamp<uint32_t>(stripRows, 1, height);
        // The rows still hold the file's sense here, before the inversion at the end, so white is
        // 0 bits on a min-is-white page.
        const uint8_t white = minIsWhite ? 0x00 : 0xFF;
        uint32_t whiteRows = 0, firstDamaged = 0;
        std::vector<std::string> damage;
        TCollectWarnings collect(damage);
        for (uint32_t y = 0; y < height;) {
            if (TIFFReadScanline(tif, line.data(), y, 0) >= 0) {
                std::memcpy(ScanLine(int(y)), line.data(), bytes);
                previous = FireProgress(this, y, 0, previous, height - 1, OnProgress);
                ++y;
                continue;
            }
            // firstDamaged records only the first failing row, while whiteRows counts every
            // whitened row across all strips.
            if (whiteRows == 0)
                firstDamaged = y;
            // For example, with 64 rows per strip and a failure at row 70, rows 70 to 127 (or up
            // to height) turn white and decoding resumes at row 128.
            const uint32_t next =
                uint32_t(Min<int64_t>((int64_t(y) / stripRows + 1) * stripRows, int64_t(height)));
            for (; y < next; ++y, ++whiteRows)
                std::memset(ScanLine(int(y)), white, size_t(stride));
        }
        if (whiteRows != 0)
            damage.push_back(Format("from row %u, %u of %u rows could not be decoded and are white",
                                    firstDamaged + 1, whiteRows, height));
        // Collected libtiff warnings come first and the row summary last, all joined into one
        // message. The summary is added directly, so it is kept even when eight warnings were
        // already collected.
        if (!damage.empty()) {
            std::string message = "damaged fax data: " + damage.front();
            for (size_t i = 1; i < damage.size(); ++i)
                message += "; " + damage[i];
            ShowWarning(message);
        }
    } else if (rgba) {
        previous = FireProgress(this, 5, 0, previous, 100, OnProgress);
        // One 32-bit RGBA value per pixel. The final argument makes the conversion stop at the
        // first error, which then throws.
        std::vector<uint32_t> raster(size_t(width) * height);
        previous = FireProgress(this, 10, 0, previous, 100, OnProgress);
        if (TIFFReadRGBAImage(tif, width, height, raster.data(), 1) == 0)
            throw ETiffError("ETiffError TIFFReadRGBAImage");
        previous = FireProgress(this, 80, 0, previous, 100, OnProgress);
        // Grey levels of a grey image are stored directly; any other colour, and every palette
        // image, goes through SetPixel.
        const bool greyRamp = format == ifGray256 && paletteToUse == nullptr;
        for (uint32_t r = 0; r < height; ++r) {
            const uint32_t* from = raster.data() + size_t(r) * width;
            // The raster's first row is the page's bottom row, so raster row r fills image row
            // height-1-r.
            const int y = int(height - 1 - r);
            uint8_t* to = ScanLine(y);
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = from[x];
                const uint8_t red = uint8_t(TIFFGetR(p)), green = uint8_t(TIFFGetG(p)),
                              blue = uint8_t(TIFFGetB(p));
                if (format == ifTrueColor) {
                    to[3 * x] = blue;
                    to[3 * x + 1] = green;
                    to[3 * x + 2] = red;
                } else if (greyRamp && red == green && green == blue) {
                    to[x] = red;
                } else {
                    SetPixel(int(x), y, RGBToColor(red, green, blue));
                }
            }
        }
        previous = FireProgress(this, 90, 0, previous, 100, OnProgress);
    } else if (TIFFStripSize64(tif) > kMaxStripBuffer) {
        // One huge strip (an uncompressed page in one piece): row by row instead.
        std::vector<uint8_t> line(size_t(Max<int64_t>(scanlineSize, 1)));
        const size_t rowBytes = size_t(Min<int64_t>(scanlineSize, stride));
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
                throw ETiffError("ETiffError TIFFReadScanline");
            uint8_t* to = ScanLine(int(y));
            if (rgbRows) {
                for (uint32_t x = 0; x < width; ++x) {
                    to[3 * x] = line[3 * x + 2];
                    to[3 * x + 1] = line[3 * x + 1];
                    to[3 * x + 2] = line[3 * x];
                }
            } else {
                std::memcpy(to, line.data(), rowBytes);
            }
            previous = FireProgress(this, y, 0, previous, height - 1, OnProgress);
        }
    } else {
        // Each strip is decoded whole, and only the rows it fully produced are copied. With 16
        // rows per strip and height 50, the fourth strip starts at row 48 and holds 2 rows. Rows a
        // short strip did not fill keep what NewImage left.
        uint32_t stripRows = height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
        stripRows = Clamp<uint32_t>(stripRows, 1, height);
        const int64_t stripSize = int64_t(TIFFStripSize64(tif));
        const uint32_t strips = TIFFNumberOfStrips(tif);
        std::vector<uint8_t> buffer(size_t(Max<int64_t>(stripSize, 1)));
        const size_t rowBytes = size_t(Min<int64_t>(scanlineSize, stride));
        for (uint32_t strip = 0; strip < strips; ++strip) {
            const int64_t first = int64_t(strip) * stripRows;
            // Strips beyond the page's rows are ignored.
            if (first >= height)
                break;
            const tmsize_t got = TIFFReadEncodedStrip(tif, strip, buffer.data(), stripSize);
            if (got < 0)
                throw ETiffError("ETiffError TIFFReadEncodedStrip");
            const int64_t count = Min<int64_t>(stripRows, height - first);
            for (int64_t r = 0; r < count && (r + 1) * scanlineSize <= got; ++r) {
                const uint8_t* from = buffer.data() + r * scanlineSize;
                uint8_t* to = ScanLine(int(first + r));
                if (rgbRows) {
                    for (uint32_t x = 0; x < width; ++x) {
                        to[3 * x] = from[3 * x + 2];
                        to[3 * x + 1] = from[3 * x + 1];
                        to[3 * x + 2] = from[3 * x];
                    }
                } else {
                    std::memcpy(to, from, rowBytes);
                }
            }
            previous = FireProgress(this, strip, 0, previous, strips - 1, OnProgress);
        }
    }

    // Only bottom-right orientation is turned; every other orientation is kept as stored.
    if (invert)
        InvertPixels(*this);
    // The RGBA conversion already turned the page upright.
    if (orientation == ORIENTATION_BOTRIGHT && !rgba)
        Rotate180(*this);
    // The handle closes here, before the TReadView it reads from is destroyed at the end of the
    // function.
    handle.reset();
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

// An empty hook sends warnings back to stderr.
void SetTiffWarningHook(TTiffWarningHook Hook) {
    std::lock_guard lock(g_WarningLock);
    g_WarningHook = std::move(Hook);
}

// SeekProc positions from the stream's start, so a TIFF written elsewhere would hold wrong
// offsets. Such a save is built in memory and then copied in.
void TTiffGraphic::SaveToStream(TStream& Stream) {
    if (Stream.Position() != 0) {
        TMemoryStream buffer;
        Write(buffer, "w");
        buffer.SetPosition(0);
        Stream.CopyFrom(buffer, buffer.Size());
        return;
    }
    Write(Stream, "w");
}

// An empty stream gets a complete new file. Otherwise the first four bytes must be "II" with 42 or
// 43 as a little-endian value or "MM" with it as big-endian, and then libtiff's "a" mode adds a
// page.
void TTiffGraphic::AppendToStream(TStream& Stream) {
    if (Stream.Size() == 0) {
        SaveToStream(Stream);
        return;
    }
    // libtiff would write a fresh header over a stream too short to hold one: only a
    // TIFF file gets pages appended.
    uint8_t header[4] = {};
    Stream.SetPosition(0);
    const bool isTiff =
        Stream.Read(header, 4) == 4 && ((header[0] == 'I' && header[1] == 'I' && header[3] == 0 &&
                                         (header[2] == 42 || header[2] == 43)) ||
                                        (header[0] == 'M' && header[1] == 'M' && header[2] == 0 &&
                                         (header[3] == 42 || header[3] == 43)));
    if (!isTiff)
        throw ETiffError("ETiffError TIFFOpen");
    Stream.SetPosition(0);
    Write(Stream, "a");
}

// An empty image throws before anything is written.
void TTiffGraphic::Write(TStream& Stream, const char* Mode) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    if (IsEmpty())
        throw ETiffError("ETiffError TIFFWriteScanLine");
    const TImageFormat format = ImageFormat();
    // A compression chosen before the image changed format may no longer fit.
    SetCompression(m_Compression);

    // No Base, so MapProc refuses a mapping and all output goes through WriteProc.
    TClient client{&Stream};
    TTiffHandle handle = OpenTiff(client, Mode);
    TIFF* tif = handle.get();
    auto setInt = [&](uint32_t Tag, uint32_t Value) {
        if (TIFFSetField(tif, Tag, Value) == 0)
            throw ETiffError(Format("ETiffError TIFFSetIntField: Tag = %u", Tag));
    };
    auto setFloat = [&](uint32_t Tag, float Value) {
        if (TIFFSetField(tif, Tag, double(Value)) == 0)
            throw ETiffError(Format("ETiffError TIFFSetFloatField: Tag = %u", Tag));
    };
    auto setText = [&](uint32_t Tag, const std::string& Value) {
        if (TIFFSetField(tif, Tag, Value.c_str()) == 0)
            throw ETiffError(Format("ETiffError TIFFSetField: Tag = %u", Tag));
    };

    const bool ccitt =
        m_Compression == tcGroup3_1D || m_Compression == tcGroup3_2D || m_Compression == tcGroup4;
    switch (m_Compression) {
    case tcNone:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        break;
    case tcPackbits:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        break;
    case tcGroup3_1D:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        setInt(TIFFTAG_T4OPTIONS, GROUP3OPT_FILLBITS);
        break;
    case tcGroup3_2D:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        setInt(TIFFTAG_T4OPTIONS, GROUP3OPT_FILLBITS | GROUP3OPT_2DENCODING);
        break;
    case tcGroup4:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        break;
    case tcZLib:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
        break;
    case tcJpeg:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        break;
    case tcLZW:
        setInt(TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        break;
    }
    if (m_Compression == tcJpeg) {
        // JPEG strips are fixed at 8 rows, matching JPEG's 8-row blocks. Quality is capped at 100
        // but not raised from below.
        setInt(TIFFTAG_ROWSPERSTRIP, 8);
        if (TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int(Min<int>(JpegQuality, 100))) == 0)
            throw ETiffError(Format("ETiffError TIFFSetIntField: Tag = %u", TIFFTAG_JPEGQUALITY));
    } else {
        setInt(TIFFTAG_ROWSPERSTRIP, uint32_t(m_RowsPerStrip));
    }
    setInt(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Horizontal differencing before LZW and Deflate: photographs and scans shrink to
    // a fraction and encode faster. Palette indices have no order to difference.
    if ((m_Compression == tcLZW || m_Compression == tcZLib) &&
        (format == ifGray256 || format == ifTrueColor))
        setInt(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    for (int i = 0; i < kCustomTiffTagCount; ++i)
        if (CustomTags[i].WriteEnabled)
            setText(kFirstCustomTiffTag + uint32_t(i), CustomTags[i].Value);
    const std::pair<uint32_t, const std::string*> texts[] = {
        {TIFFTAG_DOCUMENTNAME, &DocumentName},
        {TIFFTAG_IMAGEDESCRIPTION, &ImageDescription},
        {TIFFTAG_MAKE, &Make},
        {TIFFTAG_MODEL, &Model},
        {TIFFTAG_PAGENAME, &PageName},
        {TIFFTAG_ARTIST, &Artist},
        {TIFFTAG_HOSTCOMPUTER, &HostComputer}};
    // Empty texts are left out, while Software and DateTime are always written. Their defaults are
    // the library name and the current time in TIFF's "YYYY:MM:DD HH:MM:SS" form.
    for (const auto& [tag, value] : texts)
        if (!value->empty())
            setText(tag, *value);
    setText(TIFFTAG_SOFTWARE, Software.empty() ? std::string("Lumivor Image Library") : Software);
    setText(TIFFTAG_DATETIME, DateTime.empty()
                                  ? FormatDateTime("yyyy:mm:dd hh:nn:ss", std::time(nullptr))
                                  : DateTime);

    // Resolution is always stored in inches, as floating-point values.
    setInt(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    setFloat(TIFFTAG_XRESOLUTION, float(XDpi()));
    setFloat(TIFFTAG_YRESOLUTION, float(YDpi()));
    setInt(TIFFTAG_IMAGEWIDTH, uint32_t(Width()));
    setInt(TIFFTAG_IMAGELENGTH, uint32_t(Height()));

    switch (format) {
    case ifBlackWhite:
        setInt(TIFFTAG_BITSPERSAMPLE, 1);
        setInt(TIFFTAG_SAMPLESPERPIXEL, 1);
        // Fax-coded 1-bit pages are marked min-is-white and their rows inverted below, which
        // LoadImage undoes. Other 1-bit pages keep their bits as min-is-black.
        setInt(TIFFTAG_PHOTOMETRIC, ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        break;
    case ifGray16:
    case ifGray256:
        setInt(TIFFTAG_BITSPERSAMPLE, format == ifGray16 ? 4 : 8);
        setInt(TIFFTAG_SAMPLESPERPIXEL, 1);
        setInt(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case ifColor16:
    case ifColor256: {
        const int bits = format == ifColor16 ? 4 : 8;
        setInt(TIFFTAG_BITSPERSAMPLE, uint32_t(bits));
        setInt(TIFFTAG_SAMPLESPERPIXEL, 1);
        setInt(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The map always has 2^bits entries. For example, a 10-colour palette in a 16-colour image
        // leaves entries 10 to 15 black.
        const int entries = 1 << bits;
        std::vector<uint16_t> red(static_cast<size_t>(entries)), green(red), blue(red);
        for (int i = 0; i < Min<int>(entries, LogPalette.palNumEntries); ++i) {
            // x 257 maps 255 to 65535, so that reading (x 255 div 65535) gives the
            // palette back unchanged.
            red[size_t(i)] = uint16_t(LogPalette.palPalEntry[i].peRed * 257);
            green[size_t(i)] = uint16_t(LogPalette.palPalEntry[i].peGreen * 257);
            blue[size_t(i)] = uint16_t(LogPalette.palPalEntry[i].peBlue * 257);
        }
        if (TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()) == 0)
            throw ETiffError("ETiffError TIFFSetColormap");
        break;
    }
    case ifTrueColor:
        setInt(TIFFTAG_BITSPERSAMPLE, 8);
        setInt(TIFFTAG_SAMPLESPERPIXEL, 3);
        setInt(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    }
    setInt(TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    setInt(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // LSB2MSB when ReverseFillOrder is set, otherwise the default MSB2LSB.
    setInt(TIFFTAG_FILLORDER, ReverseFillOrder ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);

    const int height = Height();
    const int stride = BytesPerLine();
    // Every branch below copies the row into this buffer, so libtiff only ever receives this
    // buffer.
    std::vector<uint8_t> line(static_cast<size_t>(stride));
    const bool invert = format == ifBlackWhite && ccitt;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = ScanLine(y);
        if (invert) {
            for (int i = 0; i < stride; ++i)
                line[size_t(i)] = uint8_t(~row[i]);
            row = line.data();
        } else if (format == ifTrueColor) {
            std::memcpy(line.data(), row, size_t(stride));
            // The image rows are blue-green-red, while TIFF's RGB wants red first.
            SwapRedBlueBytes(line.data(), Width());
            row = line.data();
        } else {
            // libtiff's predictors difference the row in place: never hand it our pixels.
            std::memcpy(line.data(), row, size_t(stride));
            row = line.data();
        }
        if (TIFFWriteScanline(tif, row, uint32_t(y), 0) < 0)
            throw ETiffError("ETiffError TIFFWriteScanLine");
        previous = FireProgress(this, y, 0, previous, height - 1, OnProgress);
    }
    // The directory is written here; a failure must not pass as a saved page.
    if (TIFFFlush(tif) == 0)
        throw ETiffError("ETiffError TIFFWriteDirectory");
    // The directory was already flushed, so closing now only releases the handle.
    handle.reset();
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
