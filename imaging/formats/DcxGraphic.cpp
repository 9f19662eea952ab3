/*
 * Reads, writes and extends DCX files, which hold a 4-byte signature, a table of 1024
 * little-endian 32-bit page offsets closed by a 0, and then the PCX pages. Every reader rewinds
 * through StreamFromStart, checks the signature with CheckSignature and then walks the table. The
 * bytes of the chosen page are copied into a memory stream and handed to the PCX reader as page 1.
 * SaveToStream writes a table whose only entry is 4100, followed by the PCX data. AppendToStream
 * replaces the closing 0 with the stream's current size, writes a new 0 after it and puts the PCX
 * page at the end.
 */
#include "imaging/formats/DcxGraphic.h"

#include "imaging/Stream.h"
#include "imaging/formats/ReadLimits.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kSignature = 987654321;
constexpr int kTableEntries = 1024;
// The first page of a file written by SaveToStream starts at this offset, just past the signature
// and the whole table.
constexpr int64_t kFirstPage = 4 + 4 * kTableEntries; // 4100

[[noreturn]] void NotValid() {
    throw EDcxError("The DCX file header is not valid");
}

// Bytes 01 02 00 00 give 513. A short read returns false and leaves Value unchanged.
bool ReadEntry(TStream& S, uint32_t& Value) {
    uint8_t b[4];
    if (S.Read(b, 4) != 4)
        return false;
    Value =
        uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

void WriteEntry(TStream& S, uint32_t Value) {
    const uint8_t b[4] = {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16),
                          uint8_t(Value >> 24)};
    S.WriteBuffer(b, 4);
}

// On success the stream is left at offset 4, the first table entry, and the callers read the table
// from there.
void CheckSignature(TStream& S) {
    uint32_t signature = 0;
    S.SetPosition(0);
    if (!ReadEntry(S, signature) || signature != kSignature)
        NotValid();
}

} // namespace

// Counts the entries before the first 0. For example, entries 4100, 9000, 0 give 2. A file that
// ends inside the table before any 0 raises EDcxError.
int TDcxGraphic::GetImageCount(TStream& Stream) {
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    CheckSignature(s);
    // The table has 1024 entries; its end counts as the 0 that closes it.
    int count = 0;
    for (uint32_t entry; count < kTableEntries; ++count) {
        if (!ReadEntry(s, entry))
            NotValid();
        if (entry == 0)
            break;
    }
    return count;
}

void TDcxGraphic::LoadImage(TStream& Stream, int PageNumber) {
    TMemoryStream copy;
    TStream& s = StreamFromStart(Stream, copy);
    CheckSignature(s);
    if (PageNumber < 1 || PageNumber > kTableEntries)
        NotValid();
    uint32_t start = 0;
    // After this loop, start holds entry PageNumber. Any 0 before it means the page does not
    // exist.
    for (int i = 0; i < PageNumber; ++i)
        if (!ReadEntry(s, start) || start == 0)
            NotValid();
    const int64_t size = s.Size();
    uint32_t next = 0;
    // Entry 1024 has no successor in the table, so next stays 0 and that page runs to the end of
    // the file.
    if (PageNumber < kTableEntries && !ReadEntry(s, next))
        NotValid();
    // Example: entries 4100, 9000, 0 with page 2 give start 9000 and end equal to the file size.
    const int64_t end = next == 0 ? size : int64_t(next);
    // Pages lie after the table, in order, inside the file.
    if (start < 8 || end <= int64_t(start) || end > size)
        NotValid();
    TMemoryStream page;
    s.SetPosition(start);
    // The PCX reader sees only this page's bytes, starting at its own offset 0.
    page.CopyFrom(s, end - int64_t(start));
    page.SetPosition(0);
    TPcxGraphic::LoadImage(page, 1);
}

void TDcxGraphic::SaveToStream(TStream& Stream) {
    std::vector<uint8_t> table(size_t(kFirstPage), 0);
    const uint32_t head[2] = {kSignature, uint32_t(kFirstPage)};
    // Bytes 0-3 receive the signature and bytes 4-7 the offset 4100, both low byte first. The
    // other 1023 entries stay 0, so the table lists exactly one page.
    for (int i = 0; i < 8; ++i)
        table[size_t(i)] = uint8_t(head[i / 4] >> (8 * (i % 4)));
    Stream.WriteBuffer(table.data(), int64_t(table.size()));
    TPcxGraphic::SaveToStream(Stream);
}

void TDcxGraphic::AppendToStream(TStream& Stream) {
    const int64_t size = Stream.Size();
    if (size == 0) {
        SaveToStream(Stream);
        return;
    }
    CheckSignature(Stream);
    uint32_t first = 0;
    if (!ReadEntry(Stream, first) || first < 8)
        NotValid();
    uint32_t entry = first;
    // Walks the table to the 0 after the last page. Reaching the first page's offset before
    // finding that 0 means there is no free entry.
    while (entry != 0) {
        if (Stream.Position() >= int64_t(first))
            throw EDcxError("The DCX file header is full");
        if (!ReadEntry(Stream, entry))
            NotValid();
    }
    // The 0 just read becomes the new page's offset, and the next entry becomes the new closing 0.
    // Keeping the position below first keeps that new 0 inside the table. The size must also fit
    // in 32 bits to serve as an offset.
    const int64_t zeroAt = Stream.Position() - 4;
    if (Stream.Position() >= int64_t(first) || size > int64_t(UINT32_MAX))
        throw EDcxError("The DCX file header is full");
    Stream.SetPosition(zeroAt);
    WriteEntry(Stream, uint32_t(size));
    WriteEntry(Stream, 0);
    // The new page is written at the old end of the stream, which is the offset just stored.
    Stream.SetPosition(size);
    TPcxGraphic::SaveToStream(Stream);
}
