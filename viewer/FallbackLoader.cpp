#include "viewer/FallbackLoader.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/ReadLimits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <utility>
#include <vector>

namespace {

// The plugins' formats are not known here, so the loosest ratio of the library's
// readers applies; any picture up to readlimits::kFreeBytes passes regardless.
constexpr int64_t kMaxRatio = 4096;
// What a decoded picture costs: the plugins deliver at most 32 bits per pixel.
constexpr int64_t kBytesPerPixel = 4;
// The delay of a frame whose file gives none, in milliseconds.
constexpr int kDefaultFrameDelay = 100;

struct TDecodedFrame {
    QImage Image;
    int Delay; // milliseconds
};

// Throws when Bytes more decoded bytes, on top of Total, would pass the read limits
// for a file of FileBytes.
void CheckLimit(int64_t Total, int64_t Bytes, int64_t FileBytes, const QSize& Size) {
    if (!readlimits::Plausible(Total + Bytes, FileBytes, kMaxRatio))
        throw EInvalidGraphic(
            Format("Picture is too large (%d x %d pixels)", Size.width(), Size.height()));
}

int64_t DecodedBytes(const QSize& Size) {
    return int64_t(Size.width()) * Size.height() * kBytesPerPixel;
}

QRgb OverWhite(QRgb Premultiplied) {
    const int clear = 255 - qAlpha(Premultiplied);
    return qRgb(qRed(Premultiplied) + clear, qGreen(Premultiplied) + clear,
                qBlue(Premultiplied) + clear);
}

// The frame as the platform bitmap it would be drawn on: transparent pixels over
// white, since the graphic keeps no alpha channel and dropping it would turn
// transparent areas into whatever colour the plugin left there (black for GIF).
// Palette pictures stay palette pictures: their colour table is blended instead.
QImage Flattened(const QImage& Frame) {
    if (!Frame.hasAlphaChannel())
        return Frame;
    if (Frame.colorCount() > 0) {
        QImage image = Frame;
        QList<QRgb> table = image.colorTable();
        for (QRgb& colour : table)
            colour = OverWhite(qPremultiply(colour));
        image.setColorTable(table);
        return image;
    }
    QImage image = Frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = OverWhite(row[x]);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// Reads the pictures of Reader: the first only, or every frame when Animated. Each
// frame's delay is read before canRead(), which lets the GIF plugin parse ahead
// into the next frame's delay.
std::vector<TDecodedFrame> Decode(QImageReader& Reader, bool Animated, int64_t FileBytes) {
    std::vector<TDecodedFrame> frames;
    int64_t total = 0;
    do {
        const QSize size = Reader.size();
        if (size.isValid())
            CheckLimit(total, DecodedBytes(size), FileBytes, size);
        QImage image = Reader.read();
        if (image.isNull())
            throw EInvalidGraphic(Reader.errorString().toStdString());
        const int delay = Reader.nextImageDelay();
        // Plugins that cannot tell the size in advance are held to the limit afterwards,
        // which still bounds the number of frames.
        CheckLimit(total, DecodedBytes(image.size()), FileBytes, image.size());
        total += DecodedBytes(image.size());
        frames.push_back({std::move(image), delay > 0 ? delay : kDefaultFrameDelay});
    } while (Animated && Reader.canRead());
    return frames;
}

} // namespace

std::unique_ptr<TDibGraphic> LoadWithPictureLoader(TStream& Stream, const std::string& FileName,
                                                   TObject* Sender,
                                                   const TLumivorProgressEvent& OnProgress) {
    const auto progress = [&](uint8_t Percent) {
        if (OnProgress)
            OnProgress(Sender, Percent);
    };
    progress(0);

    // The plugins read from a QIODevice, so the bytes go to memory and no temporary
    // file is needed.
    QByteArray bytes;
    const int64_t rest = Stream.Size() - Stream.Position();
    if (rest > 0) {
        bytes.resize(qsizetype(rest));
        Stream.ReadBuffer(bytes.data(), rest);
    }
    progress(25);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The extension without its dot names the plugin to try first.
    const std::string extension = ExtractFileExt(FileName);
    const QByteArray hint = QByteArray::fromStdString(extension).mid(1).toLower();
    QImageReader reader(&buffer, hint);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw EInvalidGraphic(Format("Unknown picture file extension (%s)", extension.c_str()));
    const bool animated = reader.imageCount() > 1 || reader.supportsAnimation();
    std::vector<TDecodedFrame> frames = Decode(reader, animated, int64_t(bytes.size()));
    progress(90);

    auto graphic = std::make_unique<TDibGraphic>();
    if (frames.size() == 1) {
        graphic->LoadFromBitmapHandle(Flattened(frames.front().Image));
    } else {
        // Each frame is a whole picture (the plugins compose them); the graphic shows
        // frame 1 and, through SetCurrentFrame, takes its delay.
        for (TDecodedFrame& decoded : frames) {
            auto frame = std::make_unique<TDibGraphic>();
            frame->LoadFromBitmapHandle(Flattened(decoded.Image));
            frame->FrameDelay = decoded.Delay;
            decoded.Image = QImage();
            graphic->AddFrame(std::move(frame));
        }
        graphic->SetCurrentFrame(1);
    }
    progress(100);
    return graphic;
}
