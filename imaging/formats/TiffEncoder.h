#pragma once

#include <cstdint>
#include <vector>

class TStream;

// Wraps image data as a small TIFF: an 8-byte header and one directory of single-value
// entries, written to Stream at its position when constructed. Offsets count from
// that position. Callers write the data themselves (between the constructor and
// EndDirectory) and point StripOffsets at it.
class TTiffEncoder {
public:
    // Writes 8 placeholder bytes for the header.
    explicit TTiffEncoder(TStream& Stream);

    // The offset of Stream's position from the start of the TIFF.
    int64_t Position() const;

    void BeginDirectory();
    // Queue one entry (type LONG or SHORT, count 1, the value in the value field).
    void AddLongTag(uint16_t Tag, uint32_t Value);
    void AddShortTag(uint16_t Tag, uint16_t Value);
    // Pads the stream to an even position, writes the entry count and the entries
    // in the order they were added, and for the first directory goes back and writes
    // the little-endian header that points at it. No next-directory offset follows.
    void EndDirectory();

private:
    struct TEntry {
        uint16_t Tag;
        uint16_t Type;
        uint32_t Value;
    };

    TStream& m_Stream;
    int64_t m_Start;
    std::vector<TEntry> m_Entries;
    int m_DirectoryCount = 0;
};
