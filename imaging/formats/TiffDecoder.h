#pragma once

#include <cstdint>
#include <vector>

class TStream;

// Reads the directories of a TIFF that starts at Stream's position when constructed,
// enough to find where the TIFF class put a page's strip. Offsets count from that
// position; both byte orders are read.
class TTiffDecoder {
public:
    // Reads the 8-byte header; "MM" means big-endian, anything else little-endian.
    explicit TTiffDecoder(TStream& Stream);

    // Reads the entries of directory Index (0-based). Raises Exception "Invalid TIFF
    // Page Number" when the chain of directories ends, loops or leaves the stream
    // before it.
    void SelectDirectory(int Index);
    // The value field of Tag in the selected directory (a SHORT of count 1 as its
    // 16-bit value); raises Exception "TIFF Tag Not Found: %d".
    uint32_t TagValue(uint16_t Tag) const;

private:
    struct TEntry {
        uint16_t Tag;
        uint16_t Type;
        uint32_t Count;
        uint32_t Value;
    };
    uint16_t Get16(const uint8_t* P) const;
    uint32_t Get32(const uint8_t* P) const;
    bool ReadAt(int64_t Offset, void* Buffer, int64_t Count);

    TStream& m_Stream;
    int64_t m_Start;
    bool m_BigEndian = false;
    uint32_t m_FirstDirectory = 0;
    std::vector<TEntry> m_Entries;
};
