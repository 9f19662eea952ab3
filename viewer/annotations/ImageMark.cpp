/*
 * Implements the picture mark. SetPicture decodes the packed DIB once into a 32-bit QImage, and
 * CreateBitmap returns that image for every paint. The annotation string carries the picture as a
 * plain-text anymap, converted on write and on read.
 */
#include "viewer/annotations/ImageMark.h"

#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/PpmGraphic.h"
#include "viewer/annotations/AnnotationReader.h"
#include "viewer/annotations/AnnotationWriter.h"

TImageMark::TImageMark(TObject* Owner) : TGenericMark(Owner) {
    m_MarkColor = 0x000000;
}

void TImageMark::SetPicture(std::vector<uint8_t> Value) {
    // An equal picture returns before any decoding.
    if (Value == m_Picture)
        return;
    QImage image;
    // Decoding happens before either field changes, so a failure leaves the old picture. An empty
    // block clears the image.
    if (!Value.empty()) {
        TDibGraphic dib;
        dib.LoadFromDib(Value.data(), Value.size());
        image = DibToQImage(dib).convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            throw ELumivorError("Mark too large to draw");
    }
    m_Picture = std::move(Value);
    m_PictureImage = std::move(image);
    Changed();
}

void TImageMark::SetTransparent(bool Value) {
    if (Value == m_Transparent)
        return;
    m_Transparent = Value;
    Changed();
}

TMarkBitmap TImageMark::CreateBitmap() const {
    TMarkBitmap bitmap;
    if (m_Picture.empty()) {
        // A placeholder box; there is no picture whose pixels could be left out.
        bitmap.Image = NewMarkImage(int64_t(MarkRect().Right) - MarkRect().Left + 1,
                                    int64_t(MarkRect().Bottom) - MarkRect().Top + 1,
                                    ColorToRGB(m_MarkColor), DisplayResolution());
        return bitmap;
    }
    bitmap.Image = m_PictureImage;
    bitmap.Transparent = m_Transparent;
    // The key is the picture's bottom-left pixel, with alpha dropped to match the comparison in
    // DrawMarkBitmap.
    bitmap.TransparentColor = m_PictureImage.pixel(0, m_PictureImage.height() - 1) & 0xFFFFFFu;
    return bitmap;
}

void TImageMark::WriteMark(TAnnotationWriter& Writer) const {
    TGenericMark::WriteMark(Writer);
    // After the base fields come the transparent flag, a has-picture flag, then the anymap's byte
    // length and its text.
    Writer.WriteBoolean(m_Transparent);
    Writer.WriteBoolean(HasPicture());
    if (!HasPicture())
        return;
    TPpmGraphic anymap;
    anymap.LoadFromDib(m_Picture.data(), m_Picture.size());
    // Plain-text output keeps zero bytes out of the annotation string.
    anymap.Binary = false;
    TMemoryStream stream;
    anymap.SaveToStream(stream);
    const std::string file(reinterpret_cast<const char*>(stream.Memory()),
                           static_cast<size_t>(stream.Size()));
    Writer.WriteInteger(static_cast<int32_t>(file.size()));
    Writer.WriteString(file);
}

void TImageMark::ReadMark(TAnnotationReader& Reader) {
    TGenericMark::ReadMark(Reader);
    SetTransparent(Reader.ReadBoolean());
    if (!Reader.ReadBoolean())
        return;
    const int32_t size = Reader.ReadInteger();
    const std::string file = Reader.ReadString();
    // A picture cut short, or announced longer than it is, is refused like any
    // damaged anymap file.
    if (size < 0 || static_cast<size_t>(size) > file.size())
        throw ELumivorError("Not a valid PPM file");
    TMemoryStream stream;
    // Only the announced length is used; any text past it is ignored.
    stream.Write(file.data(), size);
    stream.Seek(0, soBeginning);
    TPpmGraphic anymap;
    anymap.LoadFromStream(stream);
    SetPicture(anymap.SaveToDib());
}
