/*
 * Loads a binary EPS file by pulling out one embedded preview and decoding it with the TIFF or
 * metafile reader. The 28-byte header starts with the bytes C5 D0 D3 C6 and holds little-endian
 * offset and length pairs at 12 and 16 for the metafile and at 20 and 24 for the TIFF. The TIFF
 * preview is used whenever its length is not 0. Its bytes are copied into a memory stream, decoded
 * there, and assigned to this graphic.
 */
#include "imaging/formats/EpsGraphic.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/MetafileGraphic.h"
#include "imaging/formats/ReadLimits.h"
#include "imaging/formats/TiffGraphic.h"

namespace {

[[noreturn]] void NoPreview() {
    throw EInvalidGraphic("EPS file does not have a preview");
}

uint32_t Get32(const uint8_t* P) {
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

} // namespace

void TEPSGraphic::LoadImage(TStream& Stream, int) {
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    uint8_t header[28];
    s.SetPosition(0);
    if (s.Read(header, 28) != 28 || header[0] != 0xC5 || header[1] != 0xD0 || header[2] != 0xD3 ||
        header[3] != 0xC6)
        NoPreview();
    const uint32_t metafileAt = Get32(header + 12), metafileLength = Get32(header + 16);
    const uint32_t tiffAt = Get32(header + 20), tiffLength = Get32(header + 24);
    std::unique_ptr<TDibGraphic> preview;
    uint32_t at, length;
    if (tiffLength != 0) {
        preview = std::make_unique<TTiffGraphic>();
        at = tiffAt;
        length = tiffLength;
    } else if (metafileLength != 0) {
        preview = std::make_unique<TMetaFileGraphic>();
        at = metafileAt;
        length = metafileLength;
    } else {
        NoPreview();
    }
    // The sum is taken in 64 bits so that an offset near 2^32 plus a length cannot wrap around and
    // pass the check.
    if (int64_t(at) + length > s.Size())
        NoPreview();
    TMemoryStream bytes;
    s.SetPosition(at);
    if (bytes.CopyFrom(s, length) != length)
        NoPreview();
    bytes.SetPosition(0);
    // The preview's reader reports progress to this graphic's handler.
    preview->OnProgress = OnProgress;
    preview->LoadImage(bytes, 1);
    Assign(preview.get());
}

void TEPSGraphic::SaveToStream(TStream&) {
    throw ELumivorError("Saving EPS files is not supported");
}
