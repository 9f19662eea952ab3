/*
 * Reads and writes PNG images for TPngGraphic through libpng, feeding the library from a TStream
 * by callbacks and turning its longjmp errors into EPNGError. LoadImage checks the signature, maps
 * bit depth and colour type to one of the image formats, sets libpng's transformations (16 to 8
 * bits, BGR order, gamma, background compositing, interlace), then copies rows into the scanlines,
 * unpacking 2-bit rows by hand. SaveToStream goes the other way, writing header, palette,
 * resolution, gamma, background and transparency chunks before the rows. Most calls into libpng
 * run inside CallPng, and the TReadStructs and TWriteStructs guards free the library structures on
 * every exit. A process-wide warning hook and display-gamma switch, set by the two free functions,
 * are consulted during loads.
 */
#include "imaging/formats/PngGraphic.h"

#include "imaging/LvMisc.h"
#include "imaging/RgbToPaletteConverter.h"
#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <png.h>

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Guards g_WarningHook only.
std::mutex g_HookLock;
TPngWarningHook g_WarningHook;
// Whether loads of non-sRGB files deeper than 2 bits convert samples for the screen; atomic
// because it is set and read without the lock.
std::atomic<bool> g_DisplayGamma{true};

// The hook is copied under the lock and called after releasing it, so a hook that itself calls
// SetPngWarningHook does not deadlock on this non-recursive mutex.
void ShowWarning(const char* Message) {
    TPngWarningHook hook;
    {
        std::lock_guard lock(g_HookLock);
        hook = g_WarningHook;
    }
    if (hook)
        hook(Message ? Message : "");
    else
        std::fprintf(stderr, "PNG Error: %s\n", Message ? Message : "");
}

// What the library's callbacks share with the C++ side. libpng leaves its frames
// through longjmp; the only frames it leaves are its own and the trivial lambdas that
// CallPng runs, so no destructor is skipped, and exceptions are raised afterwards,
// back in C++.
struct TPngIo {
    // The stream ReadFn and WriteFn move bytes through; it is not owned here.
    TStream* Stream = nullptr;
    // Filled by ErrorFn just before it longjmps, then read by CallPng to build the EPNGError.
    std::string Error;
};

// The error pointer given at struct creation is the TPngIo, so this serves both the error and the
// I/O callbacks.
TPngIo& IoOf(png_structp Png) {
    return *static_cast<TPngIo*>(png_get_error_ptr(Png));
}

// Must not return: libpng expects its error callback to leave by longjmp, which lands in the
// setjmp of the CallPng call in progress.
void ErrorFn(png_structp Png, png_const_charp Message) {
    IoOf(Png).Error = Message ? Message : "";
    png_longjmp(Png, 1);
}

void WarningFn(png_structp, png_const_charp Message) {
    try {
        ShowWarning(Message);
    } catch (...) {
        // A hook that fails must not unwind through the library.
    }
}

// A short read or an exception from the stream becomes png_error, which reaches ErrorFn; the catch
// keeps C++ exceptions from crossing libpng's C frames.
void ReadFn(png_structp Png, png_bytep Data, png_size_t Length) {
    bool ok = false;
    try {
        ok = IoOf(Png).Stream->Read(Data, int64_t(Length)) == int64_t(Length);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        png_error(Png, "Read Error");
}

void WriteFn(png_structp Png, png_bytep Data, png_size_t Length) {
    bool ok = false;
    try {
        ok = IoOf(Png).Stream->Write(Data, int64_t(Length)) == int64_t(Length);
    } catch (...) {
        ok = false;
    }
    if (!ok)
        png_error(Png, "Write Error");
}

// Nothing to flush: writes go straight to the stream.
void FlushFn(png_structp) {}

// Runs F, whose calls into libpng may longjmp out; raises EPNGError with the
// library's message when they did.
template <class F> void CallPng(png_structp Png, F&& Work) {
    // Set only on the longjmp return from setjmp, so the throw happens after the jump, outside
    // libpng.
    bool failed = false;
    {
        if (setjmp(png_jmpbuf(Png)) == 0)
            Work();
        else
            failed = true;
    }
    if (failed)
        throw EPNGError(IoOf(Png).Error);
}

// Destroy the libpng structures when the scope ends, including when an EPNGError is thrown; Info
// is passed only once created.
struct TReadStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TReadStructs() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};
struct TWriteStructs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteStructs() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

// Integer luma with rounding: pure red (255, 0, 0) gives (7650 + 50) / 100 = 77.
uint8_t GreyOf(TColor C) {
    return uint8_t((RedOf(C) * 30 + GreenOf(C) * 59 + BlueOf(C) * 11 + 50) / 100);
}

} // namespace

// An empty hook sends warnings back to stderr.
void SetPngWarningHook(TPngWarningHook Hook) {
    std::lock_guard lock(g_HookLock);
    g_WarningHook = std::move(Hook);
}

void SetPngDisplayGamma(bool Correct) {
    g_DisplayGamma = Correct;
}

// The PNG-only settings are copied only when Source is a TPngGraphic; pixels and common state come
// from TDibGraphic::Assign in every case.
void TPngGraphic::Assign(const TGraphic* Source) {
    if (auto* png = dynamic_cast<const TPngGraphic*>(Source)) {
        FileGamma = png->FileGamma;
        DisplayCorrected = png->DisplayCorrected;
        BackgroundColor = png->BackgroundColor;
        TransparentColor = png->TransparentColor;
        IgnoreFileBackground = png->IgnoreFileBackground;
        CompressionLevel = png->CompressionLevel;
        Interlaced = png->Interlaced;
        HasBackground = png->HasBackground;
        HasTransparency = png->HasTransparency;
    }
    TDibGraphic::Assign(Source);
}

void TPngGraphic::LoadImage(TStream& Stream, int) {
    int previous = 255;
    // FireProgress returns the last value reported, threaded through every later call.
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    png_byte signature[8] = {};
    // The eight bytes read here are consumed from the stream, so png_set_sig_bytes below tells
    // libpng not to look for them again.
    if (Stream.Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw EPNGError("PNG file is not valid or corrupted");

    TPngIo io;
    io.Stream = &Stream;
    // From here on, every throw frees the libpng structures through the destructor of s.
    TReadStructs s;
    // The library's own version string: libpng refuses structures made for another.
    s.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
    if (s.Png == nullptr)
        throw EPNGError("png_create_read_struct failed");
    s.Info = png_create_info_struct(s.Png);
    if (s.Info == nullptr)
        throw EPNGError("png_create_info_struct failed");
    png_structp png = s.Png;
    png_infop info = s.Info;

    png_set_read_fn(png, &io, ReadFn);
    CallPng(png, [&] {
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
    });

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    CallPng(png, [&] {
        png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                     nullptr);
    });

    TImageFormat format;
    bool twoBit = false;
    // Bit depth and colour type choose the image format: 4-bit grey becomes ifGray16, 8-bit RGBA
    // ifTrueColor with alpha composited later, and 16-bit palette data is refused.
    switch (bitDepth) {
    case 1:
        if (colorType != PNG_COLOR_TYPE_GRAY && colorType != PNG_COLOR_TYPE_PALETTE)
            throw EPNGError("Invalid color type for bit depth");
        format = ifBlackWhite;
        break;
    case 2:
    case 4:
        if (colorType == PNG_COLOR_TYPE_GRAY)
            format = ifGray16;
        else if (colorType == PNG_COLOR_TYPE_PALETTE)
            format = ifColor16;
        else
            throw EPNGError("Invalid color type for bit depth");
        // 2-bit data has no matching format, so such rows are unpacked by hand below into the
        // 4-bit formats.
        twoBit = bitDepth == 2;
        break;
    case 16:
    case 8:
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            format = ifGray256;
        else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
            format = ifTrueColor;
        else if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth == 8)
            format = ifColor256;
        else
            throw EPNGError("Invalid color type for bit depth");
        if (bitDepth == 16) {
            // 16-bit samples are cut to 8 bits so they fit the 8-bit formats chosen above.
            CallPng(png, [&] {
                png_set_strip_16(png);
                png_set_swap(png);
            });
        }
        break;
    default:
        throw EPNGError("Invalid bit depth");
    }

    // Checked before NewImage allocates anything, so a header claiming huge dimensions in a small
    // stream is rejected early.
    const int64_t decoded = BytesPerLineOf(width, BitCountOfFormat(format)) * int64_t(height);
    if (!readlimits::Plausible(decoded, Stream.Size(), 1100))
        throw EPNGError("PNG file is not valid or corrupted");

    // png_set_bgr makes libpng deliver blue, green, red, the order the true-colour scanlines are
    // filled in.
    if (format == ifTrueColor)
        CallPng(png, [&] { png_set_bgr(png); });

    // Gamma: an sRGB file is taken as it is. (Setting its intent again on the read
    // structure only makes libpng warn about a duplicate chunk.)
    int intent = 0;
    DisplayCorrected = false;
    if (png_get_sRGB(png, info, &intent) != 0) {
        FileGamma = 0.45455; // the gamma sRGB stands for, written back with the samples
    } else if (bitDepth > 2) {
        double gamma = 0;
        if (png_get_gAMA(png, info, &gamma) == 0 || gamma == 0)
            gamma = 0.5;
        FileGamma = gamma;
        // Recorded so SaveToStream can write the gAMA that matches the corrected samples.
        DisplayCorrected = g_DisplayGamma;
        if (DisplayCorrected)
            CallPng(png, [&] { png_set_gamma(png, kPngScreenGamma, FileGamma); });
    }

    // Background, so that alpha is composited away.
    png_color_16 prepared{};
    prepared.red = RedOf(BackgroundColor);
    prepared.green = GreenOf(BackgroundColor);
    prepared.blue = BlueOf(BackgroundColor);
    {
        // The prepared grey is scaled to the sample depth (16-bit data is already stripped to 8):
        // grey 200 at depth 4 gives 200 >> 4 = 12, at depth 1 gives 1.
        const int depth = bitDepth == 16 ? 8 : bitDepth;
        prepared.gray = png_uint_16(GreyOf(BackgroundColor) >> (8 - depth));
    }
    // Only alpha or tRNS give the background anything to do; without them libpng would
    // still run the samples through its gamma tables and move some by one level.
    const bool translucent =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(png, info, &fileBackground) != 0 && fileBackground != nullptr) {
        // A 16-bit file's bKGD has 16-bit components; only the high byte is kept.
        const int shift = bitDepth == 16 ? 8 : 0;
        BackgroundColor = RGBToColor(uint8_t(fileBackground->red >> shift),
                                     uint8_t(fileBackground->green >> shift),
                                     uint8_t(fileBackground->blue >> shift));
        HasBackground = true;
        // A bKGD chunk marks the image as transparent too, so a later save writes tRNS.
        HasTransparency = true;
        // Opaque data leaves the background unset; otherwise the file's bKGD is used in file gamma
        // and expanded to the image's depth, unless IgnoreFileBackground picks BackgroundColor in
        // screen gamma.
        if (!translucent) {
        } else if (IgnoreFileBackground)
            CallPng(png, [&] {
                png_set_background(png, &prepared, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
            });
        else
            CallPng(png, [&] {
                png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
            });
    } else {
        // Without bKGD the prepared BackgroundColor is set whether or not the data has alpha.
        CallPng(png,
                [&] { png_set_background(png, &prepared, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
    }

    uint16_t xdpi = 0, ydpi = 0;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        // pHYs counts pixels per metre: 3780 * 0.0254 = 96.01, rounded to 96 dpi and capped to fit
        // uint16_t. Without the metre unit both stay 0.
        xdpi = uint16_t(Min(std::lround(resX * 0.0254), 65535L));
        ydpi = uint16_t(Min(std::lround(resY * 0.0254), 65535L));
    }

    int passes = 1;
    // For Adam7 libpng returns its pass count, and each row is then read once per pass.
    if (interlace == PNG_INTERLACE_ADAM7)
        CallPng(png, [&] { passes = png_set_interlace_handling(png); });
    else if (interlace != PNG_INTERLACE_NONE)
        throw EPNGError("Interlace type not valid");
    // Applies every transformation set above, so png_get_rowbytes reports the transformed row
    // size.
    CallPng(png, [&] { png_read_update_info(png, info); });

    TLogPalette palette{};
    const TLogPalette* paletteToUse = nullptr;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == 0 || entries == nullptr)
            throw EPNGError("png_get_PLTE failed");
        palette.palVersion = kPaletteVersion;
        // At most 256 entries fit the palette; each entry's flags stay 0.
        palette.palNumEntries = uint16_t(Clamp(count, 0, 256));
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = {entries[i].red, entries[i].green, entries[i].blue, 0};
        paletteToUse = &palette;
    }
    NewImage(int(width), int(height), format, paletteToUse, xdpi, ydpi);

    const size_t rowBytes = png_get_rowbytes(png, info);
    if (twoBit) {
        // The whole image is read into one buffer, and each 2-bit row is unpacked into the 4-bit
        // image afterwards.
        std::vector<uint8_t> pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + y * rowBytes;
        CallPng(png, [&] { png_read_image(png, rows.data()); });
        const int scale = colorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
        for (png_uint_32 y = 0; y < height; ++y)
            for (png_uint_32 x = 0; x < width; ++x) {
                // Four pixels per byte, leftmost in the top bits: x = 5 is byte 1, shift 6 - 2 =
                // 4. Grey values are scaled by 5 onto the 0 to 15 grey range (3 becomes 15);
                // palette indices stay as they are.
                const int v = (rows[y][x >> 2] >> (6 - 2 * (x & 3))) & 3;
                SetPixelIndex(int(x), int(y), v * scale);
            }
    } else {
        // png_read_row writes rowBytes bytes straight into the scanline, so a longer row would
        // overrun it.
        if (rowBytes > size_t(BytesPerLine()))
            throw EPNGError("PNG file is not valid or corrupted");
        // With interlacing every row goes to libpng once per pass, which updates the scanline in
        // place; progress counts passes times rows.
        const int64_t total = int64_t(passes) * height;
        int64_t done = 0;
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) {
                png_bytep row = ScanLine(int(y));
                CallPng(png, [&] { png_read_row(png, row, nullptr); });
                previous = FireProgress(this, ++done, 0, previous, total, OnProgress);
            }
    }
    // Reports completion whatever fraction the row loop reached.
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

void TPngGraphic::SaveToStream(TStream& Stream) {
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    if (IsEmpty())
        throw EPNGError("PNG file is not valid or corrupted");
    const TImageFormat format = ImageFormat();
    // Grey formats are refused with transparency; palette and true colour get a tRNS chunk below.
    if (HasTransparency && (format == ifBlackWhite || format == ifGray16 || format == ifGray256))
        throw EPNGError("Gray scale transparent PNG images are not supported.\rUse the ifColor16 "
                        "or ifColor256 image format instead.");

    TPngIo io;
    io.Stream = &Stream;
    TWriteStructs s;
    s.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, ErrorFn, WarningFn);
    if (s.Png == nullptr)
        throw EPNGError("png_create_write_struct failed");
    s.Info = png_create_info_struct(s.Png);
    if (s.Info == nullptr)
        throw EPNGError("png_create_info_struct failed");
    png_structp png = s.Png;
    png_infop info = s.Info;
    png_set_write_fn(png, &io, WriteFn, FlushFn);

    // True colour is written as 8 bits per sample, three samples per pixel; other formats write
    // their bits per pixel as the sample depth.
    const int bitDepth = format == ifTrueColor ? 8 : BitCountOfFormat(format);
    int colorType = PNG_COLOR_TYPE_GRAY;
    if (format == ifColor16 || format == ifColor256)
        colorType = PNG_COLOR_TYPE_PALETTE;
    else if (format == ifTrueColor)
        colorType = PNG_COLOR_TYPE_RGB;
    const png_uint_32 width = png_uint_32(Width());
    const png_uint_32 height = png_uint_32(Height());

    // Nearest index in the palette the pixels are written against: the image's own
    // for palette types, the format's grey ramp for grey.
    const TLogPalette* nearestIn =
        colorType == PNG_COLOR_TYPE_PALETTE ? &LogPalette : DefaultPalette(format);

    // Declared here so they outlive the CallPng lambdas that hand them to libpng.
    std::vector<png_color> plte;
    std::vector<png_byte> alpha;
    png_color_16 background{};
    png_color_16 transparent{};
    CallPng(png, [&] {
        png_set_IHDR(png, info, width, height, bitDepth, colorType,
                     Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    });
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < LogPalette.palNumEntries; ++i)
            plte.push_back({LogPalette.palPalEntry[i].peRed, LogPalette.palPalEntry[i].peGreen,
                            LogPalette.palPalEntry[i].peBlue});
        CallPng(png, [&] { png_set_PLTE(png, info, plte.data(), int(plte.size())); });
    }
    CallPng(png, [&] {
        png_set_pHYs(png, info, png_uint_32(std::lround(XDpi() / 0.0254)),
                     png_uint_32(std::lround(YDpi() / 0.0254)), PNG_RESOLUTION_METER);
        // The gamma the samples have: after a correction for the screen, its inverse.
        png_set_gAMA(png, info, DisplayCorrected ? 1.0 / kPngScreenGamma : FileGamma);
    });
    if (HasBackground) {
        if (colorType == PNG_COLOR_TYPE_RGB) {
            background.red = RedOf(BackgroundColor);
            background.green = GreenOf(BackgroundColor);
            background.blue = BlueOf(BackgroundColor);
        } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
            // For palette and grey images the background is an index into nearestIn; for grey that
            // index is written as the grey level.
            background.index = png_byte(NearestPaletteIndex(*nearestIn, BackgroundColor));
        } else {
            background.gray = png_uint_16(NearestPaletteIndex(*nearestIn, BackgroundColor));
        }
        CallPng(png, [&] { png_set_bKGD(png, info, &background); });
    }
    if (HasTransparency) {
        if (colorType == PNG_COLOR_TYPE_RGB) {
            transparent.red = RedOf(TransparentColor);
            transparent.green = GreenOf(TransparentColor);
            transparent.blue = BlueOf(TransparentColor);
            CallPng(png, [&] { png_set_tRNS(png, info, nullptr, 0, &transparent); });
        } else {
            // One alpha per palette entry: the library drops a longer table.
            const int entries = Min<int>(format == ifColor16 ? 16 : 256, LogPalette.palNumEntries);
            alpha.assign(size_t(entries), 255);
            const int index = NearestPaletteIndex(*nearestIn, TransparentColor);
            if (index < entries)
                alpha[size_t(index)] = 0;
            CallPng(png, [&] { png_set_tRNS(png, info, alpha.data(), entries, nullptr); });
        }
    }
    int passes = 1;
    CallPng(png, [&] {
        // Levels 0, 1 and 2 map to zlib levels 1, 5 and 9; any other value keeps the library
        // default.
        switch (CompressionLevel) {
        case 0:
            png_set_compression_level(png, 1);
            break;
        case 1:
            png_set_compression_level(png, 5);
            break;
        case 2:
            png_set_compression_level(png, 9);
            break;
        default:
            break;
        }
        png_write_info(png, info);
        // A row transformation: the scanlines hold blue first, swapped to PNG's RGB order as rows
        // are written.
        if (format == ifTrueColor)
            png_set_bgr(png);
        // With interlacing every scanline is handed over once per pass, and libpng picks out the
        // pixels of each pass.
        if (Interlaced)
            passes = png_set_interlace_handling(png);
    });
    const int64_t total = int64_t(passes) * height;
    int64_t done = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_bytep row = ScanLine(int(y));
            CallPng(png, [&] { png_write_row(png, row); });
            previous = FireProgress(this, ++done, 0, previous, total, OnProgress);
        }
    // Closes the file after the last row; the null info means no further chunks follow the image
    // data.
    CallPng(png, [&] { png_write_end(png, nullptr); });
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}
