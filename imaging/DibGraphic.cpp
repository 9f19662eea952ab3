/*
 * Holds one image as a bottom-up DIB buffer with its header, palette, canvas and a list of owned
 * frame graphics. NewImage is the one place that sizes the buffer, fills the header and palette,
 * picks the pixel-access table for the format and builds the colour converter and canvas.
 * FreeImage undoes all of that, and both bump the generation counter. Frames are separate
 * graphics, and SetCurrentFrame copies one of them into this one. On palette-based screens Draw
 * starts a background palette build for true-colour images and later collects its result if the
 * image has not changed since.
 */
#include "imaging/DibGraphic.h"

#include "imaging/Canvas.h"
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/PixelAccess.h"
#include "imaging/QuantizeThread.h"
#include "imaging/Stream.h"
#include "platform/ScreenMetrics.h"
#include "platform/UiHooks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// The access table must never be null, since GetPixel and SetPixel call through it without checks;
// an empty graphic uses the true-colour one.
TDibGraphic::TDibGraphic() : m_Access(PixelAccessFor(ifTrueColor)) {}

TDibGraphic::~TDibGraphic() {
    ClearFrames();
    FreeImage();
    // A build still running holds a shared slot of its own; detaching ends this graphic's link to
    // it before the graphic goes.
    if (m_PaletteBuild)
        DetachPaletteBuild(*m_PaletteBuild);
}

// Subclasses override this so LoadFromStream makes frames of their own class, whose LoadImage
// reads their format.
std::unique_ptr<TDibGraphic> TDibGraphic::CreateNew() const {
    return std::make_unique<TDibGraphic>();
}

// ---- content

void TDibGraphic::NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                           uint16_t XDpi, uint16_t YDpi) {
    // A buffer of the same size is kept and cleared rather than freed and mapped
    // afresh: copying frames and undo states into a graphic reuses it.
    std::unique_ptr<uint8_t, TFreeDeleter> reusable;
    // Read before FreeImage, which zeroes the header and with it biSizeImage.
    const int64_t oldSize = ImageSize();
    if (m_Bits)
        reusable = std::move(m_Bits);
    FreeImage();
    if (!IsValidFormat(Format))
        throw ELumivorError("Internal error: Invalid image format");
    if (Width < 1 || Height < 1)
        throw ELumivorError(::Format("Invalid image size %d x %d", Width, Height));
    const int bitCount = BitCountOfFormat(Format);
    // Rows are padded to 4 bytes: 10 pixels at 24 bits take 30 bytes, padded to 32, so a height of
    // 3 gives an image size of 96.
    const int64_t bytesPerLine = BytesPerLineOf(Width, bitCount);
    // The header holds the image size in 32 bits: that bounds what one image may take.
    if (bytesPerLine > INT32_MAX / Height)
        throw EOutOfResources(
            ::Format("Not enough memory for an image of %d x %d pixels", Width, Height));
    // The check above keeps this product within INT32_MAX, so narrowing it into biSizeImage and
    // into m_BytesPerLine keeps the value; for a height of 2, a row may take at most 1073741823
    // bytes.
    const int64_t imageSize = bytesPerLine * Height;

    // True colour has no default palette, so Palette may stay nullptr here; it is read only when
    // the format has a palette.
    if (Palette == nullptr)
        Palette = DefaultPalette(Format);

    m_ImageFormat = Format;
    TBitmapInfoHeader& header = m_BitmapInfo.bmiHeader;
    header = TBitmapInfoHeader{};
    header.biSize = sizeof(TBitmapInfoHeader);
    header.biWidth = Width;
    header.biHeight = Height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bitCount);
    header.biCompression = 0;
    header.biSizeImage = static_cast<uint32_t>(imageSize);
    // A palette with more than 256 entries is cut to 256; true colour uses no entries.
    const int entries = HasPalette(Format) ? Min<int>(Palette->palNumEntries, 256) : 0;
    header.biClrUsed = static_cast<uint32_t>(entries);
    header.biClrImportant = 0;
    std::fill(std::begin(m_BitmapInfo.bmiColors), std::end(m_BitmapInfo.bmiColors), TRGBQuad{});
    for (int i = 0; i < entries; ++i) {
        const TPaletteEntry& e = Palette->palPalEntry[i];
        m_BitmapInfo.bmiColors[i] = {e.peBlue, e.peGreen, e.peRed, 0};
    }
    // Copy the entries before LogPalette is cleared: Palette may be LogPalette itself.
    TLogPalette palette{};
    if (entries > 0) {
        palette.palNumEntries = static_cast<uint16_t>(entries);
        std::memcpy(palette.palPalEntry, Palette->palPalEntry, sizeof(TPaletteEntry) * entries);
    }
    header.biXPelsPerMeter =
        DpiToPixelsPerMeter(XDpi != 0 ? XDpi : platform::ScreenPixelsPerInch());
    header.biYPelsPerMeter =
        DpiToPixelsPerMeter(YDpi != 0 ? YDpi : platform::ScreenPixelsPerInch());

    // The old buffer is kept only when its byte count equals the new one; otherwise it is freed
    // before the new one is allocated, so the two never sit in memory together.
    if (reusable && oldSize == imageSize) {
        m_Bits = std::move(reusable);
        std::memset(m_Bits.get(), 0, static_cast<size_t>(imageSize));
    } else {
        reusable.reset();
        m_Bits.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(imageSize), 1)));
    }
    // The header filled above is cleared so that a failed allocation leaves no size on an empty
    // graphic.
    if (!m_Bits) {
        m_BitmapInfo = TBitmapInfo{};
        throw EOutOfResources(
            ::Format("Not enough memory for an image of %d x %d pixels", Width, Height));
    }
    m_BytesPerLine = static_cast<int>(bytesPerLine);
    // Marks the new image so that an older palette build is seen as stale.
    ++m_Generation;
    m_Access = PixelAccessFor(Format);

    // The converter and canvas are built last, over the finished header, bits and palette; if
    // either throws, FreeImage leaves the graphic empty.
    try {
        // LogPalette is all zero for true colour; for palette formats it takes the copy made
        // above, whose palNumEntries may be below 256.
        LogPalette = TLogPalette{};
        if (HasPalette(Format)) {
            LogPalette = palette;
            LogPalette.palVersion = kPaletteVersion;
            m_Converter = std::make_unique<TRgbToPaletteConverter>(LogPalette);
        }
        m_Canvas = std::make_unique<TCanvas>(*this);
    } catch (...) {
        FreeImage();
        throw;
    }
}

void TDibGraphic::FreeImage() {
    // The canvas and converter go first because they work on this image. The access table returns
    // to true colour so that calls on an empty graphic still have a table. Frames, LogPalette,
    // m_ImageFormat and FrameDelay are left as they are.
    m_Canvas.reset();
    m_Converter.reset();
    m_PaletteHandle.reset();
    m_Bits.reset();
    m_BitmapInfo = TBitmapInfo{};
    m_BytesPerLine = 0;
    m_Access = PixelAccessFor(ifTrueColor);
    ++m_Generation;
}

void TDibGraphic::Fill(TColor Color) {
    if (IsEmpty())
        return;
    const int width = Width(), height = Height();
    // ScanLine(0) is the top row, the last one in memory; the padding bytes of this row are copied
    // along with its pixels.
    uint8_t* top = ScanLine(0);
    if (m_ImageFormat == ifTrueColor) {
        for (int x = 0; x < width; ++x)
            SetPixel(x, 0, Color);
    } else {
        // One lookup, then the index packed across the row.
        const int index = m_Converter->RgbToIndex(Color & 0xFFFFFF);
        uint8_t pattern = 0;
        switch (BitCount()) {
        case 1:
            pattern = index > 0 ? 0xFF : 0x00;
            break;
        case 4:
            pattern = uint8_t((index & 0x0F) * 0x11);
            break;
        default:
            pattern = uint8_t(index);
            break;
        }
        std::memset(top, pattern, static_cast<size_t>(m_BytesPerLine));
    }
    for (int y = 1; y < height; ++y)
        std::memcpy(ScanLine(y), top, static_cast<size_t>(m_BytesPerLine));
}

int TDibGraphic::XDpi() const {
    return DpiOfPixelsPerMeter(m_BitmapInfo.bmiHeader.biXPelsPerMeter);
}
int TDibGraphic::YDpi() const {
    return DpiOfPixelsPerMeter(m_BitmapInfo.bmiHeader.biYPelsPerMeter);
}
void TDibGraphic::SetXDpi(uint16_t Value) {
    m_BitmapInfo.bmiHeader.biXPelsPerMeter = DpiToPixelsPerMeter(Value);
}
void TDibGraphic::SetYDpi(uint16_t Value) {
    m_BitmapInfo.bmiHeader.biYPelsPerMeter = DpiToPixelsPerMeter(Value);
}

int TDibGraphic::GetPixelIndex(int X, int Y) const {
    if (m_ImageFormat == ifTrueColor)
        throw ELumivorError("The image does not have a palette");
    // The access table for the current format decodes the index at X, Y.
    return m_Access->ReadIndex(*this, X, Y);
}

void TDibGraphic::SetPixelIndex(int X, int Y, int Index) {
    if (m_ImageFormat == ifTrueColor)
        throw ELumivorError("The image does not have a palette");
    m_Access->WriteIndex(*this, X, Y, Index & 0xFF);
}

const TLogPalette* TDibGraphic::GetPaletteHandle() {
    // Made on first use and dropped by FreeImage; for true colour it stays null until
    // TakeFinishedPalette delivers a built palette.
    if (!m_PaletteHandle && !IsEmpty() && HasPalette(m_ImageFormat))
        m_PaletteHandle = std::make_unique<TLogPalette>(LogPalette);
    return m_PaletteHandle.get();
}

TCanvas& TDibGraphic::Canvas() {
    if (!m_Canvas)
        throw ELumivorError("Graphic is empty");
    return *m_Canvas;
}

void TDibGraphic::SetWidth(int) {
    throw ELumivorError("Dimensions must be change with the NewImage method");
}

void TDibGraphic::SetHeight(int) {
    throw ELumivorError("Dimensions must be change with the NewImage method");
}

// ---- frames

TDibGraphic* TDibGraphic::GetFrame(int N) const {
    // Frames are 1-based outside and 0-based in m_Frames; the pointer stays owned by the list and
    // dies with ClearFrames.
    if (N < 1 || N > FrameCount())
        throw ELumivorError(::Format("Frame %d does not exist", N));
    return m_Frames[static_cast<size_t>(N - 1)].get();
}

void TDibGraphic::SetCurrentFrame(int N) {
    // A number equal to the current one copies nothing, which is why ClearFrames sets -1. GetFrame
    // raises for a bad N before the image changes, and the number is recorded last, so a failed
    // copy keeps the old number.
    if (N == m_CurrentFrame)
        return;
    const TDibGraphic* frame = GetFrame(N);
    CopyImage(*frame);
    Changed();
    platform::ProcessMessages();
    m_CurrentFrame = N;
}

void TDibGraphic::ClearFrames() {
    m_Frames.clear();
    // No frame is copied in any more: a later SetCurrentFrame(1) must copy again.
    m_CurrentFrame = -1;
}

void TDibGraphic::AddFrame(std::unique_ptr<TDibGraphic> Frame) {
    m_Frames.push_back(std::move(Frame));
}

// ---- format slots

void TDibGraphic::LoadFromStream(TStream& Stream) {
    const int64_t start = Stream.Position();
    int count = 1;
    if (LoadAllImages) {
        count = GetImageCount(Stream);
        // A single image is loaded as the graphic itself rather than as a frame, and the flag
        // stays cleared for later loads.
        if (count == 1) {
            LoadAllImages = false;
            Stream.SetPosition(start);
        }
    }
    if (LoadAllImages) {
        for (int i = 1; i <= count; ++i) {
            std::unique_ptr<TDibGraphic> frame = CreateNew();
            // Each frame reads from the start, because GetImageCount and earlier frames have moved
            // the position.
            Stream.SetPosition(start);
            frame->LoadImage(Stream, i);
            AddFrame(std::move(frame));
        }
        // SetCurrentFrame copies frame 1 into the graphic's own pixels unless frame 1 is already
        // the current one.
        SetCurrentFrame(1);
        return;
    }
    LoadImage(Stream, ImageToLoad);
}

// The base writes nothing and reads nothing; format classes override these slots.
void TDibGraphic::SaveToStream(TStream&) {}

// The base knows only one image, so LoadAllImages falls back to a single load.
int TDibGraphic::GetImageCount(TStream&) {
    return 1;
}

void TDibGraphic::LoadImage(TStream&, int) {}

void TDibGraphic::AppendToStream(TStream&) {
    // ClassName is virtual, so the message names the concrete format.
    throw ELumivorError(
        Format("The %s format does not support multiple images", ClassName().c_str()));
}

// ---- copying

void TDibGraphic::CopyImage(const TDibGraphic& Source) {
    // An empty source leaves this graphic untouched rather than emptying it.
    if (&Source == this || Source.Width() < 1 || Source.Height() < 1 || Source.IsEmpty())
        return;
    NewImage(Source.Width(), Source.Height(), Source.ImageFormat(), &Source.LogPalette,
             static_cast<uint16_t>(Source.XDpi()), static_cast<uint16_t>(Source.YDpi()));
    // Keep the exact pixels per metre, which a round trip through dpi may not.
    m_BitmapInfo.bmiHeader.biXPelsPerMeter = Source.m_BitmapInfo.bmiHeader.biXPelsPerMeter;
    m_BitmapInfo.bmiHeader.biYPelsPerMeter = Source.m_BitmapInfo.bmiHeader.biYPelsPerMeter;
    FrameDelay = Source.FrameDelay;
    // Same size and format give the same ImageSize, so this copies exactly Source's buffer.
    std::memcpy(m_Bits.get(), Source.m_Bits.get(), static_cast<size_t>(ImageSize()));
}

void TDibGraphic::TakeImage(TDibGraphic& Source) {
    if (&Source == this || Source.Width() < 1 || Source.Height() < 1 || Source.IsEmpty())
        return;
    // NewImage runs as for a copy (descendants set their defaults there); its fresh
    // buffer is mapped but never touched, so exchanging it costs nothing.
    NewImage(Source.Width(), Source.Height(), Source.ImageFormat(), &Source.LogPalette,
             static_cast<uint16_t>(Source.XDpi()), static_cast<uint16_t>(Source.YDpi()));
    m_BitmapInfo.bmiHeader.biXPelsPerMeter = Source.m_BitmapInfo.bmiHeader.biXPelsPerMeter;
    m_BitmapInfo.bmiHeader.biYPelsPerMeter = Source.m_BitmapInfo.bmiHeader.biYPelsPerMeter;
    FrameDelay = Source.FrameDelay;
    // After the swap, Source holds the untouched buffer from NewImage. Its FreeImage frees that
    // buffer and bumps Source's generation, so a palette build made for Source comes back stale.
    std::swap(m_Bits, Source.m_Bits);
    Source.FreeImage();
}

void TDibGraphic::Assign(const TGraphic* Source) {
    if (Source == this)
        return;
    if (Source == nullptr) {
        FreeImage();
        ClearFrames();
        return;
    }
    // Frames are deep-copied into plain TDibGraphic objects, not through CreateNew. An empty frame
    // stays an empty copy, since CopyImage skips it.
    if (const auto* dib = dynamic_cast<const TDibGraphic*>(Source)) {
        CopyImage(*dib);
        ClearFrames();
        for (const auto& frame : dib->m_Frames) {
            auto copy = std::make_unique<TDibGraphic>();
            copy->CopyImage(*frame);
            AddFrame(std::move(copy));
        }
        return;
    }
    // Graphics of other classes are converted by AssignFromGraphic.
    AssignFromGraphic(*Source);
}

void TDibGraphic::AssignTo(TGraphic* Dest) const {
    // Another TDibGraphic does the copy itself, and the platform's bitmap and icon objects come
    // next. Anything else raises, naming "nil" for a null Dest.
    if (auto* dib = dynamic_cast<TDibGraphic*>(Dest)) {
        dib->Assign(this);
        return;
    }
    if (AssignToPlatform(Dest))
        return;
    throw ELumivorError(::Format("Cannot assign a %s to a %s", "TDibGraphic",
                                 Dest ? Dest->ClassName().c_str() : "nil"));
}

// ---- drawing

void TDibGraphic::Draw(TCanvas& Target, const TRect& Rect) {
    if (!IsEmpty()) {
        // A finished build is collected first. A new one starts only for true colour without a
        // palette, and at most once per graphic, since m_PaletteBuilderStarted is set and never
        // reset.
        if (platform::ScreenIsPaletteBased()) {
            TakeFinishedPalette();
            if (m_ImageFormat == ifTrueColor && !m_PaletteHandle && !m_PaletteBuilderStarted)
                StartPaletteBuilder();
        }
        Target.StretchDraw(Rect, *this);
    }
    // OnAfterDraw fires even for an empty graphic.
    if (OnAfterDraw)
        OnAfterDraw(this);
}

void TDibGraphic::StartPaletteBuilder() {
    // The flag is set before the start, so a start that throws is not tried again.
    m_PaletteBuilderStarted = true;
    m_PaletteBuild = StartQuantizeThread(*this);
}

void TDibGraphic::TakeFinishedPalette() {
    if (!m_PaletteBuild)
        return;
    TLogPalette palette;
    const TPaletteBuildState state = CollectPaletteBuild(*m_PaletteBuild, m_Generation, palette);
    // A running build is left for a later call. Any other state ends it, and a stale one, made for
    // an image replaced since, is dropped.
    if (state == pbRunning)
        return;
    DetachPaletteBuild(*m_PaletteBuild);
    m_PaletteBuild.reset();
    if (state == pbStale)
        return;
    // The built palette becomes LogPalette and the display palette, even for true colour; Changed
    // then fires OnChange.
    LogPalette = palette;
    m_PaletteHandle = std::make_unique<TLogPalette>(LogPalette);
    Changed();
}
