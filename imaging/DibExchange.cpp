// TDibGraphic's exchange with the platform's picture objects: platform bitmaps (a
// QImage stands in for the handle), packed DIBs and the clipboard bitmap.
#include "imaging/Bitmap.h"
#include "imaging/LittleEndian.h"
#include "imaging/Canvas.h"
#include "imaging/Clipboard.h"
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "platform/ScreenMetrics.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

// BMP header compression codes: 0 for uncompressed rows and 3 for bit-field masks.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;


// Pixels per metre as dpi for NewImage: rounded when positive, else 0 (the screen's);
// values beyond 16 bits become 0 as well.
uint16_t DpiOfHeader(int32_t PixelsPerMeter) {
    if (PixelsPerMeter <= 0)
        return 0;
    const long dpi = std::lround(PixelsPerMeter / kPixelsPerMeterPerDpi);
    return dpi > 65535 || dpi < 0 ? 0 : uint16_t(dpi);
}

// An empty palette counts as grey, because the loop never runs.
bool AllGrey(const TLogPalette& Palette) {
    for (int i = 0; i < Palette.palNumEntries; ++i) {
        const TPaletteEntry& e = Palette.palPalEntry[i];
        if (e.peRed != e.peGreen || e.peGreen != e.peBlue)
            return false;
    }
    return true;
}

} // namespace

void TDibGraphic::LoadFromBitmapHandle(const QImage& Bitmap) {
    if (Bitmap.isNull())
        throw EInvalidGraphic("Invalid bitmap");
    // The bitmap as it would be read out in DIB layout: 1 and 8 bits with their colour
    // table, every deeper layout as 24 bits.
    QImage image;
    int bits = 24;
    // Depth 1 covers both bit orders and is normalised to Format_Mono. Grayscale8 becomes Indexed8
    // so it gets a colour table. Every other layout becomes BGR888, the byte order of 24-bit DIB
    // rows.
    if (Bitmap.depth() == 1) {
        image = Bitmap.convertToFormat(QImage::Format_Mono);
        bits = 1;
    } else if (Bitmap.format() == QImage::Format_Indexed8) {
        image = Bitmap;
        bits = 8;
    } else if (Bitmap.format() == QImage::Format_Grayscale8) {
        image = Bitmap.convertToFormat(QImage::Format_Indexed8);
        bits = 8;
    } else {
        image = Bitmap.convertToFormat(QImage::Format_BGR888);
    }
    if (image.isNull())
        throw ELumivorError("GetDIB failed");

    TLogPalette palette{};
    const TLogPalette* usePalette = nullptr;
    // A palette is passed only when the converted image has 1 to 256 table colours; otherwise
    // NewImage gets nullptr.
    const int colours = bits <= 8 ? int(image.colorCount()) : 0;
    if (colours >= 1 && colours <= 256) {
        palette.palVersion = kPaletteVersion;
        palette.palNumEntries = uint16_t(colours);
        for (int i = 0; i < colours; ++i) {
            const QRgb c = image.color(i);
            palette.palPalEntry[i] = {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), 0};
        }
        usePalette = &palette;
    }
    const int width = image.width(), height = image.height();
    NewImage(width, height, FormatOfBitCount(bits), usePalette, DpiOfHeader(image.dotsPerMeterX()),
             DpiOfHeader(image.dotsPerMeterY()));
    // The smaller of the two strides is copied, so neither row buffer is overrun when their
    // padding differs.
    const size_t rowBytes = size_t(Min<int64_t>(image.bytesPerLine(), BytesPerLine()));
    for (int y = 0; y < height; ++y)
        std::memcpy(ScanLine(y), image.constScanLine(y), rowBytes);
}

void TDibGraphic::LoadFromDib(const uint8_t* Dib, size_t Size) {
    // Size must hold at least a 40-byte header, and the header size field must lie between 40 and
    // Size.
    if (Dib == nullptr || Size < 40 || Get32(Dib) < 40 || Get32(Dib) > Size)
        throw ELumivorError("Invalid HDIB");
    const uint32_t headerSize = Get32(Dib);
    const int32_t width = int32_t(Get32(Dib + 4));
    const int32_t rawHeight = int32_t(Get32(Dib + 8));
    const int bits = Get16(Dib + 14);
    const uint32_t compression = Get32(Dib + 16);
    const uint32_t imageSize = Get32(Dib + 20);
    const int32_t xPels = int32_t(Get32(Dib + 24));
    const int32_t yPels = int32_t(Get32(Dib + 28));
    const uint32_t clrUsed = Get32(Dib + 32);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw ELumivorError("Unsupported bit count");
    // INT32_MIN is refused because negating it would overflow.
    if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN)
        throw ELumivorError("Invalid HDIB");
    // Rows are stored top-down when the height is negative.
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;

    // The colour table follows the header (and the three masks of a 40-byte header with
    // bit fields); deeper DIBs may carry one too, which the pixels come after.
    const uint64_t colourCount = clrUsed != 0 ? clrUsed : (bits <= 8 ? 1u << bits : 0);
    const uint64_t masks = compression == kBiBitFields && headerSize == 40 ? 12 : 0;
    const uint64_t bitsOffset = uint64_t(headerSize) + masks + colourCount * 4;
    if (bitsOffset > Size)
        throw ELumivorError("Invalid HDIB");

    TLogPalette palette{};
    const TLogPalette* usePalette = nullptr;
    TImageFormat format = ifTrueColor;
    if (bits <= 8) {
        // Table entries are stored blue, green, red, reserved, so bytes 2, 1 and 0 give red, green
        // and blue. At most 1 << bits entries are read.
        const int entries = int(Min<uint64_t>(colourCount, uint64_t(1) << bits));
        palette.palVersion = kPaletteVersion;
        palette.palNumEntries = uint16_t(entries);
        const uint8_t* table = Dib + headerSize;
        for (int i = 0; i < entries; ++i)
            palette.palPalEntry[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
        usePalette = &palette;
        format = FormatOfBitCount(bits);
        // Only 4- and 8-bit images with all-grey palettes switch to grey formats; 1-bit images
        // keep theirs.
        if (format == ifColor256 && AllGrey(palette))
            format = ifGray256;
        else if (format == ifColor16 && AllGrey(palette))
            format = ifGray16;
    } else if (bits == 24) {
        format = ifTrueColor;
    }

    // Uncompressed rows are copied directly after a 64-bit size check. Bottom-up files store
    // picture row 0 last: with height 3, rows 0, 1 and 2 come from stored rows 2, 1 and 0.
    if ((bits == 1 || bits == 4 || bits == 8 || bits == 24) && compression == kBiRgb) {
        const int64_t stride = BytesPerLineOf(width, bits);
        if (uint64_t(stride) * uint64_t(height) > Size - bitsOffset)
            throw ELumivorError("Invalid HDIB");
        NewImage(width, height, format, usePalette, DpiOfHeader(xPels), DpiOfHeader(yPels));
        const uint8_t* pixels = Dib + bitsOffset;
        for (int y = 0; y < height; ++y) {
            const int stored = topDown ? y : height - 1 - y;
            std::memcpy(ScanLine(y), pixels + int64_t(stored) * stride, size_t(stride));
        }
        return;
    }

    // Everything else through the platform's bitmap loader, as a BMP file in memory.
    uint64_t size = imageSize;
    // Uncompressed and bit-field data take their size from width and height. Other compressions
    // rely on the header's image size, which must be nonzero.
    if (compression == kBiRgb || compression == kBiBitFields)
        size = uint64_t(BytesPerLineOf(width, bits)) * uint64_t(height);
    else if (size == 0)
        throw ELumivorError("Invalid HDIB");
    if (size > Size - bitsOffset)
        throw ELumivorError("Invalid HDIB");
    // A 14-byte file header goes in front of the packed DIB: "BM", the total size, two reserved
    // zeros and the offset to the pixels. For example, a 40-byte header with bit fields and no
    // table puts the pixels at 14 + 52 = 66.
    const uint64_t total = 14 + bitsOffset + size;
    std::vector<uint8_t> file;
    file.reserve(size_t(total));
    file.push_back('B');
    file.push_back('M');
    Put32(file, uint32_t(total));
    Put16(file, 0);
    Put16(file, 0);
    Put32(file, uint32_t(14 + bitsOffset));
    file.insert(file.end(), Dib, Dib + bitsOffset + size);
    QImage image;
    // The result is not checked here. A failed decode leaves a null image, and
    // LoadFromBitmapHandle then throws "Invalid bitmap".
    image.loadFromData(file.data(), int(file.size()), "BMP");
    LoadFromBitmapHandle(image);
}

// The packed DIB is the header with biClrUsed set to the real entry count, then the table in blue,
// green, red, zero order, then the pixel bits as stored. True colour gets no table. An empty image
// throws.
std::vector<uint8_t> TDibGraphic::SaveToDib() const {
    if (IsEmpty())
        throw ELumivorError("Graphic is empty");
    const int entries = ImageFormat() == ifTrueColor ? 0 : LogPalette.palNumEntries;
    TBitmapInfoHeader header = BitmapInfo().bmiHeader;
    header.biClrUsed = uint32_t(entries);
    std::vector<uint8_t> dib(sizeof header + size_t(entries) * 4 + size_t(ImageSize()));
    std::memcpy(dib.data(), &header, sizeof header);
    uint8_t* table = dib.data() + sizeof header;
    for (int i = 0; i < entries; ++i) {
        const TPaletteEntry& e = LogPalette.palPalEntry[i];
        table[4 * i] = e.peBlue;
        table[4 * i + 1] = e.peGreen;
        table[4 * i + 2] = e.peRed;
        table[4 * i + 3] = 0;
    }
    std::memcpy(table + size_t(entries) * 4, Bits(), size_t(ImageSize()));
    return dib;
}

// Only a non-null kCfBitmap image is accepted; the palette argument is ignored.
void TDibGraphic::LoadFromClipboardFormat(uint16_t Format, const QImage* Data, const TLogPalette*) {
    if (Format != kCfBitmap || Data == nullptr || Data->isNull())
        throw EInvalidGraphic(::Format("Unknown clipboard format, %d", int(Format)));
    if (platform::ScreenIsPaletteBased()) {
        // A palette display hands over device-dependent bitmaps: take their colours.
        LoadFromBitmapHandle(Data->convertToFormat(QImage::Format_RGB32));
        return;
    }
    LoadFromBitmapHandle(*Data);
}

void TDibGraphic::SaveToClipboardFormat(uint16_t& Format, QImage& Data,
                                        TLogPalette*& /*Palette*/) const {
    // Format is set before the empty check, so it reads kCfBitmap even when this throws.
    Format = kCfBitmap;
    if (IsEmpty())
        throw ELumivorError("Graphic is empty");
    QImage bitmap;
    // Only 1-bit images stay paletted, as Format_Mono with both entries. Everything else goes out
    // as 32-bit RGB. Format_Mono puts the leftmost pixel in the high bit, as a 1-bit DIB row does,
    // so rows copy as bytes.
    if (ImageFormat() == ifBlackWhite) {
        bitmap = QImage(Width(), Height(), QImage::Format_Mono);
        if (!bitmap.isNull()) {
            bitmap.setColorCount(2);
            for (int i = 0; i < 2; ++i) {
                const TPaletteEntry& e = LogPalette.palPalEntry[i];
                bitmap.setColor(i, qRgb(e.peRed, e.peGreen, e.peBlue));
            }
            const size_t rowBytes = size_t(Min<int64_t>(bitmap.bytesPerLine(), BytesPerLine()));
            for (int y = 0; y < Height(); ++y)
                std::memcpy(bitmap.scanLine(y), ScanLine(y), rowBytes);
        }
    } else {
        bitmap = DibToQImage(*this).convertToFormat(QImage::Format_RGB32);
    }
    if (bitmap.isNull())
        throw ELumivorError("CopyBitmap: CreateBitmap failed");
    // The header's pixels-per-metre values travel with the bitmap as its dots per metre.
    bitmap.setDotsPerMeterX(BitmapInfo().bmiHeader.biXPelsPerMeter);
    bitmap.setDotsPerMeterY(BitmapInfo().bmiHeader.biYPelsPerMeter);
    Data = bitmap;
}

void TDibGraphic::Assign(TClipboard& Clipboard) {
    // Frames are cleared before the clipboard is read, so a failed load still leaves them cleared.
    // Close runs on either path.
    ClearFrames();
    Clipboard.Open();
    try {
        const QImage bitmap = Clipboard.GetAsHandle(kCfBitmap);
        LoadFromClipboardFormat(kCfBitmap, &bitmap, nullptr);
    } catch (...) {
        Clipboard.Close();
        throw;
    }
    Clipboard.Close();
}

void TDibGraphic::AssignFromGraphic(const TGraphic& Source) {
    ClearFrames();
    // A TBitmap is read directly from its QImage. Other graphics draw onto the image's own canvas;
    // const_cast is there because Draw is not const.
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&Source)) {
        LoadFromBitmapHandle(bitmap->Handle);
        return;
    }
    // Any other graphic draws itself onto a black true-colour image of its size; an
    // empty one leaves the image as it is.
    const int width = Source.Width(), height = Source.Height();
    // An empty or zero-sized source leaves the frames cleared but creates no new image.
    if (Source.Empty() || width < 1 || height < 1)
        return;
    NewImage(width, height, ifTrueColor, nullptr, 0, 0);
    Fill(0);
    const_cast<TGraphic&>(Source).Draw(Canvas(), {0, 0, width, height});
}

bool TDibGraphic::AssignToPlatform(TGraphic* Dest) const {
    // A TBitmap is resized to 24 bits at this size and drawn into through a painter canvas. A
    // TDibReceiver takes the image itself. Any other type returns false.
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
        bitmap->SetSize24(Width(), Height());
        QPainter painter(&bitmap->Handle);
        TCanvas canvas(painter);
        const_cast<TDibGraphic*>(this)->Draw(canvas, {0, 0, Width(), Height()});
        return true;
    }
    if (auto* receiver = dynamic_cast<TDibReceiver*>(Dest)) {
        receiver->AssignFromDib(*this);
        return true;
    }
    return false;
}
