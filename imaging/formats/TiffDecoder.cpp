/*
 * Reads TIFF image file directories from a stream, with every offset counted from the stream
 * position at construction. The constructor reads the byte-order mark and the first directory
 * offset. SelectDirectory walks the directory chain to the requested page and caches its entries,
 * and TagValue then looks tags up in that cached list, so SelectDirectory must come first.
 */
#include "imaging/formats/TiffDecoder.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <set>

TTiffDecoder::TTiffDecoder(TStream& Stream) : m_Stream(Stream), m_Start(Stream.Position()) {
    uint8_t header[8] = {};
    m_Stream.ReadBuffer(header, sizeof header);
    // Any mark other than MM is taken as little-endian.
    m_BigEndian = header[0] == 'M' && header[1] == 'M';
    m_FirstDirectory = Get32(header + 4);
}

uint16_t TTiffDecoder::Get16(const uint8_t* P) const {
    return m_BigEndian ? uint16_t((P[0] << 8) | P[1]) : uint16_t(P[0] | (P[1] << 8));
}

uint32_t TTiffDecoder::Get32(const uint8_t* P) const {
    return m_BigEndian
               ? (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]
               : uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) |
                     (uint32_t(P[3]) << 24);
}

bool TTiffDecoder::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    m_Stream.SetPosition(m_Start + Offset);
    return m_Stream.Read(Buffer, Count) == Count;
}

void TTiffDecoder::SelectDirectory(int Index) {
    m_Entries.clear();
    uint32_t offset = m_FirstDirectory;
    // Every directory may be visited once: a chain that comes back to one it passed
    // (not only to itself) ends there.
    std::set<uint32_t> seen;
    for (int i = 0;; ++i) {
        uint8_t countBytes[2];
        // Offset 0 ends the chain, so asking for a page past the last one throws, as does a
        // repeated offset or a short read.
        if (offset == 0 || !seen.insert(offset).second || !ReadAt(offset, countBytes, 2))
            throw Exception("Invalid TIFF Page Number");
        const uint16_t count = Get16(countBytes);
        if (i == Index) {
            std::vector<uint8_t> entries(size_t(count) * 12);
            if (!ReadAt(int64_t(offset) + 2, entries.data(), int64_t(entries.size())))
                throw Exception("Invalid TIFF Page Number");
            for (uint16_t k = 0; k < count; ++k) {
                const uint8_t* p = entries.data() + size_t(k) * 12;
                TEntry e{Get16(p), Get16(p + 2), Get32(p + 4), Get32(p + 8)};
                // A single SHORT (type 3) value sits in the first two bytes of the value field,
                // which in a big-endian file are not the low half of the 32-bit read.
                if (e.Type == 3 && e.Count == 1)
                    e.Value = Get16(p + 8);
                m_Entries.push_back(e);
            }
            return;
        }
        uint8_t next[4];
        // The next directory's offset follows the count and the 12-byte entries.
        if (!ReadAt(int64_t(offset) + 2 + int64_t(count) * 12, next, 4))
            throw Exception("Invalid TIFF Page Number");
        offset = Get32(next);
    }
}

// The first entry with the tag wins.
uint32_t TTiffDecoder::TagValue(uint16_t Tag) const {
    for (const TEntry& e : m_Entries)
        if (e.Tag == Tag)
            return e.Value;
    throw Exception(Format("TIFF Tag Not Found: %d", int(Tag)));
}
