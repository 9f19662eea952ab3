/*
 * Wraps caller-written image data as a little-endian TIFF. The constructor reserves 8 bytes for
 * the header. Entries are queued between BeginDirectory and EndDirectory. EndDirectory writes the
 * directory, and only for the first directory goes back to fill in the header. Every offset is
 * relative to the stream position the encoder was built at.
 */
#include "imaging/formats/TiffEncoder.h"

#include "imaging/Stream.h"

namespace {

void Put16(uint8_t* P, uint16_t V) {
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
}
void Put32(uint8_t* P, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        P[i] = uint8_t(V >> (8 * i));
}

constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

} // namespace

TTiffEncoder::TTiffEncoder(TStream& Stream) : m_Stream(Stream), m_Start(Stream.Position()) {
    const uint8_t placeholder[8] = {};
    m_Stream.WriteBuffer(placeholder, sizeof placeholder);
}

int64_t TTiffEncoder::Position() const {
    return m_Stream.Position() - m_Start;
}

void TTiffEncoder::BeginDirectory() {
    m_Entries.clear();
}

void TTiffEncoder::AddLongTag(uint16_t Tag, uint32_t Value) {
    m_Entries.push_back({Tag, kTypeLong, Value});
}

void TTiffEncoder::AddShortTag(uint16_t Tag, uint16_t Value) {
    m_Entries.push_back({Tag, kTypeShort, Value});
}

void TTiffEncoder::EndDirectory() {
    // A directory must start on an even offset, so one zero byte is written first when the data
    // ended on an odd one.
    if (Position() % 2 != 0) {
        const uint8_t zero = 0;
        m_Stream.WriteBuffer(&zero, 1);
    }
    const int64_t directory = Position();
    std::vector<uint8_t> bytes(2 + 12 * m_Entries.size());
    Put16(bytes.data(), uint16_t(m_Entries.size()));
    uint8_t* p = bytes.data() + 2;
    for (const TEntry& e : m_Entries) {
        Put16(p, e.Tag);
        Put16(p + 2, e.Type);
        // Every entry has a count of 1, so its value always fits in the 4-byte value field.
        Put32(p + 4, 1);
        // A SHORT sits in the first two bytes of the value field, the rest zero.
        Put32(p + 8, e.Value);
        p += 12;
    }
    m_Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // The header is patched only once, to point at the first directory. The stream then returns to
    // the end, so later writes append.
    if (m_DirectoryCount++ == 0) {
        const int64_t end = m_Stream.Position();
        uint8_t header[8] = {'I', 'I'};
        Put16(header + 2, 42);
        Put32(header + 4, uint32_t(directory));
        m_Stream.SetPosition(m_Start);
        m_Stream.WriteBuffer(header, sizeof header);
        m_Stream.SetPosition(end);
    }
    m_Entries.clear();
}
