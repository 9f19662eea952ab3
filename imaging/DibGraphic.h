#pragma once

#include "imaging/Graphic.h"
#include "imaging/ImageFormat.h"
#include "imaging/RgbToPaletteConverter.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class QImage;
class TCanvas;
class TClipboard;
class TDibGraphic;
class TStream;
struct TPaletteBuildSlot;

// A platform picture object that takes a TDibGraphic in its own way (the icon object
// saves it as an icon and loads that); AssignTo hands the graphic to it.
class TDibReceiver {
public:
    virtual ~TDibReceiver() = default;
    virtual void AssignFromDib(const TDibGraphic& Source) = 0;
};

// The one in-memory image: a bottom-up DIB in one of six pixel formats with a
// 256-entry logical palette, a resolution, a drawing Canvas over its own pixels and
// an owned list of further images (Frames, 1-based to the outside).
//
// Pixel layout: rows bottom-up, each padded to 4 bytes; 1-bit pixels MSB first,
// 4-bit pixels high nibble first, 24-bit pixels blue-green-red. ScanLine(0) is the
// top row of the picture and the last row in memory. No pixel operation checks
// coordinates: callers keep X in 0..Width-1 and Y in 0..Height-1.
//
// Threads: a graphic belongs to one thread at a time (the user-interface thread once
// shown). The palette builder started by Draw on palette displays works on a copy
// of the pixels and hands its result back through the user-interface thread.
class TDibGraphic : public TGraphic {
public:
    TDibGraphic();
    ~TDibGraphic() override;
    TDibGraphic(const TDibGraphic&) = delete;
    TDibGraphic& operator=(const TDibGraphic&) = delete;

    std::string ClassName() const override { return "TDibGraphic"; }
    // A new empty instance of the graphic's own class (the virtual constructor).
    virtual std::unique_ptr<TDibGraphic> CreateNew() const;

    // ---- content
    // Replaces the image (Frames stay). Palette nil takes the format's default; XDpi
    // or YDpi 0 takes the screen's resolution. The new pixels are all zero. Raises
    // for a format outside 0..5, a size below 1 or one that cannot be held; a
    // failed call leaves the graphic empty.
    virtual void NewImage(int Width, int Height, TImageFormat Format, const TLogPalette* Palette,
                          uint16_t XDpi, uint16_t YDpi);
    void FreeImage();
    bool IsEmpty() const { return m_Bits == nullptr; }
    void Fill(TColor Color);

    uint8_t* Bits() { return m_Bits.get(); }
    const uint8_t* Bits() const { return m_Bits.get(); }
    int BytesPerLine() const { return m_BytesPerLine; }
    // Row r of the picture, r = 0 the top row.
    uint8_t* ScanLine(int Row) {
        return m_Bits.get() + int64_t(Height() - Row - 1) * m_BytesPerLine;
    }
    const uint8_t* ScanLine(int Row) const {
        return m_Bits.get() + int64_t(Height() - Row - 1) * m_BytesPerLine;
    }
    TImageFormat ImageFormat() const { return m_ImageFormat; }
    int BitCount() const { return m_BitmapInfo.bmiHeader.biBitCount; }
    int64_t ImageSize() const { return m_BitmapInfo.bmiHeader.biSizeImage; }
    const TBitmapInfo& BitmapInfo() const { return m_BitmapInfo; }

    // Read and written in place by colour reduction and transforms. All zero for
    // true colour.
    TLogPalette LogPalette;

    int XDpi() const;
    int YDpi() const;
    void SetXDpi(uint16_t Value);
    void SetYDpi(uint16_t Value);

    // Colours 0x00RRGGBB. On palette formats GetPixel gives the palette colour of the
    // pixel's index and SetPixel stores the index the colour converter finds nearest.
    TColor GetPixel(int X, int Y) const { return m_Access->ReadColor(*this, X, Y); }
    void SetPixel(int X, int Y, TColor Color) { m_Access->WriteColor(*this, X, Y, Color); }
    // Palette formats only; raise "The image does not have a palette" on true colour.
    // SetPixelIndex uses the low 8 bits; on ifBlackWhite any value above 0 sets the bit.
    int GetPixelIndex(int X, int Y) const;
    void SetPixelIndex(int X, int Y, int Index);

    // Nearest-colour lookup over LogPalette; nullptr for true colour or when empty.
    TRgbToPaletteConverter* ColorConverter() { return m_Converter.get(); }
    // The display palette: a copy of LogPalette made on first use for palette formats;
    // for true colour only once a palette was built for a palette display.
    const TLogPalette* GetPaletteHandle();

    TCanvas& Canvas();

    // ---- frames
    int FrameCount() const { return static_cast<int>(m_Frames.size()); }
    TDibGraphic* GetFrame(int N) const;
    int CurrentFrame() const { return m_CurrentFrame; }
    void SetCurrentFrame(int N);
    void ClearFrames();
    // Takes ownership of Frame and appends it.
    void AddFrame(std::unique_ptr<TDibGraphic> Frame);
    int FrameDelay = 200; // milliseconds between frames when animated
    int ImageToLoad = 1;  // 1-based image that LoadFromStream reads
    bool LoadAllImages = false;

    // ---- the format slots
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    virtual int GetImageCount(TStream& Stream);
    virtual void LoadImage(TStream& Stream, int ImageIndex);
    virtual void AppendToStream(TStream& Stream);

    void Assign(const TGraphic* Source) override;
    void AssignTo(TGraphic* Dest) const override;
    // Copies Source's pixels, format, palette, resolution and FrameDelay; does nothing
    // when Source has no pixels.
    void CopyImage(const TDibGraphic& Source);
    // The same as CopyImage, but the pixels move instead of being copied: Source is
    // left empty. For a picture that is handed on and not needed any more.
    void TakeImage(TDibGraphic& Source);

    // ---- exchange with platform bitmaps, packed DIBs and the clipboard (DibExchange.cpp)
    // Replaces the image with a platform bitmap (a QImage stands in for its handle):
    // 1 and 8 bits keep their colour table, everything deeper becomes ifTrueColor.
    // A null image raises EInvalidGraphic "Invalid bitmap".
    void LoadFromBitmapHandle(const QImage& Bitmap);
    // Replaces the image with the packed DIB of Size bytes at Dib (header, colour
    // table, rows bottom-up). 1, 4, 8 and 24 bits are copied; compressed, 16 and 32-bit
    // DIBs go through the platform's bitmap loader. All-grey 16 and 256 colour
    // palettes make ifGray16 and ifGray256.
    void LoadFromDib(const uint8_t* Dib, size_t Size);
    // A new packed DIB: the 40-byte header, the colour table (none for true colour)
    // and the pixels. Raises ELumivorError "Graphic is empty" on an empty graphic.
    std::vector<uint8_t> SaveToDib() const;
    // The clipboard bitmap format only (kCfBitmap with a non-null image); anything
    // else raises EInvalidGraphic "Unknown clipboard format, %d".
    void LoadFromClipboardFormat(uint16_t Format, const QImage* Data, const TLogPalette* Palette);
    // Format becomes kCfBitmap and Data a new bitmap of the image (monochrome for
    // ifBlackWhite, 32-bit otherwise); Palette is not set.
    void SaveToClipboardFormat(uint16_t& Format, QImage& Data, TLogPalette*& Palette) const;
    // Frames cleared, then the clipboard's bitmap; the clipboard is closed again on
    // every path.
    void Assign(TClipboard& Clipboard);

    // Stretches the whole image into Rect, nearest neighbour, then fires OnAfterDraw.
    void Draw(TCanvas& Canvas, const TRect& Rect) override;
    TNotifyEvent OnAfterDraw;
    TLumivorProgressEvent OnProgress;

    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // Bumped by every NewImage and FreeImage: lets late results (the palette builder)
    // see that the image they were made for is gone.
    uint64_t ImageGeneration() const { return m_Generation; }
    // Delivers a finished palette build made for the current image; called on the
    // user-interface thread (Draw and the posted hand-over do it).
    void TakeFinishedPalette();

    struct TPixelAccess {
        TColor (*ReadColor)(const TDibGraphic&, int, int);
        void (*WriteColor)(TDibGraphic&, int, int, TColor);
        int (*ReadIndex)(const TDibGraphic&, int, int);
        void (*WriteIndex)(TDibGraphic&, int, int, int);
    };

protected:
    int GetWidth() const override { return m_BitmapInfo.bmiHeader.biWidth; }
    int GetHeight() const override { return m_BitmapInfo.bmiHeader.biHeight; }
    bool GetEmpty() const override { return IsEmpty(); }

private:
    struct TFreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    void StartPaletteBuilder();
    // Assign from a graphic that is not a TDibGraphic, and AssignTo the platform's
    // bitmap and icon objects; AssignToPlatform is false for other targets.
    void AssignFromGraphic(const TGraphic& Source);
    bool AssignToPlatform(TGraphic* Dest) const;

    std::unique_ptr<uint8_t, TFreeDeleter> m_Bits;
    TImageFormat m_ImageFormat = ifTrueColor;
    TBitmapInfo m_BitmapInfo{};
    int m_BytesPerLine = 0;
    std::unique_ptr<TCanvas> m_Canvas;
    std::vector<std::unique_ptr<TDibGraphic>> m_Frames;
    int m_CurrentFrame = -1;
    const TPixelAccess* m_Access;
    std::unique_ptr<TRgbToPaletteConverter> m_Converter;
    std::unique_ptr<TLogPalette> m_PaletteHandle;
    uint64_t m_Generation = 0;
    bool m_PaletteBuilderStarted = false;
    std::shared_ptr<TPaletteBuildSlot> m_PaletteBuild;
};
