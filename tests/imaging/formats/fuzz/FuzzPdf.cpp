// The PDF reader's fuzz entry point and its seeds: documents of our writer in every
// format, an appended one, and small hand-made ones that reach the parser's other
// paths (uncompressed, Flate and run-length data, an update section with /Prev, a
// length by reference, inherited media boxes).
#include "FuzzEntries.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/PdfGraphic.h"

#include <cstdio>
#include <new>
#include <string>

namespace fuzz {

// Counts the pages with one reader, then loads each page with a fresh TPdfGraphic from the same
// stream. Library Exception and std::bad_alloc are caught and dropped, so only other failures
// reach the fuzzer. It returns 0 for every input, as libFuzzer expects.
int FuzzPdf(const uint8_t* Data, size_t Size) {
    try {
        TReadOnlyMemoryStream stream(Data, int64_t(Size));
        TPdfGraphic counter;
        const int count = counter.GetImageCount(stream);
        // At most three pages are loaded, whatever count says. A count of zero or less loads none.
        for (int page = 1; page <= count && page <= 3; ++page) {
            // Each load starts again at offset 0, whatever position the page count or the previous
            // load left.
            stream.SetPosition(0);
            TPdfGraphic reader;
            reader.LoadImage(stream, page);
            // Reads the bottom-right pixel so the far end of the decoded data is touched. Empty
            // images are skipped, since Width() - 1 would be -1 there.
            if (!reader.IsEmpty())
                (void)reader.GetPixel(reader.Width() - 1, reader.Height() - 1);
        }
    } catch (const Exception&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

namespace {

// Copies the first Size() bytes of the stream's memory into a vector.
std::vector<uint8_t> Bytes(TMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory(), S.Memory() + S.Size());
}

// Draws an 11 x 7 image at 72 dpi. Palette formats get indices cycling through (x + 3y) mod
// entries; for example, x = 2, y = 1 with 2 entries gives index 1. Other formats get a gradient
// whose channels stay within a byte: x * 20 is at most 200, y * 30 at most 180 and x * y at most
// 60.
void Paint(TDibGraphic& G, TImageFormat Format) {
    G.NewImage(11, 7, Format, nullptr, 72, 72);
    // Read after NewImage so the palette that was created is counted. Formats without a palette
    // give 0, which selects SetPixel.
    const int entries = HasPalette(Format) ? G.LogPalette.palNumEntries : 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            if (entries > 0)
                G.SetPixelIndex(x, y, (x + 3 * y) % entries);
            else
                G.SetPixel(x, y, RGBToColor(uint8_t(x * 20), uint8_t(y * 30), uint8_t(x * y)));
        }
}

// A classic document with a correct cross-reference table; object N is Bodies[N-1].
std::vector<uint8_t> Document(const std::vector<std::string>& Bodies, const std::string& Update) {
    // Each object's offset is recorded just before its "N 0 obj" line is appended, so it points at
    // the object header.
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + Bodies[i] + "\nendobj\n";
    }
    // The table's own offset is where the "xref" keyword begins; startxref repeats it below.
    const size_t xref = out.size();
    // The subsection starts at object 0 and has one entry more than there are bodies. Entry 0 is
    // the free head with generation 65535. Every entry is 20 bytes: a 10-digit offset, a space, a
    // 5-digit generation, a space, n or f, and CR LF.
    out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char entry[32];
        // %010zu zero-pads the offset to the 10 digits each entry needs.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", o);
        out += entry;
    }
    // Size counts object 0 as well; the root is object 1 in every document built here.
    out += "trailer\n<< /Size " + std::to_string(Bodies.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // The update follows the first %%EOF. Its table has the single subsection "7 1", so Update
    // must define object 7, and /Prev leads back to the first table.
    if (!Update.empty()) {
        // One object replaced in an update section that links back to the first.
        const size_t object = out.size();
        out += Update;
        // startxref names this second table, so a reader starts at the update and reaches the rest
        // through /Prev.
        const size_t second = out.size();
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", object);
        out += std::string("xref\n7 1\n") + entry + "trailer\n<< /Size 8 /Root 1 0 R /Prev " +
               std::to_string(xref) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Builds seven objects: 1 catalog, 2 pages node carrying the 8 x 4 MediaBox that page 3 lacks and
// must inherit, 4 resources naming Im1 as object 5, 5 the image dictionary with its data, 6 an
// empty dictionary, and 7 the number 4. Data sits between "\nstream\n" and "\nendstream".
std::vector<uint8_t> ImageDocument(const std::string& Image, const std::string& Data,
                                   const std::string& Update = {}) {
    return Document({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 8 4] >>",
                     "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>",
                     "<< /XObject << /Im1 5 0 R >> >>", Image + "\nstream\n" + Data + "\nendstream",
                     "<< >>", "4"},
                    Update);
}

} // namespace

// Makes six single-page documents from the writer, one per format, then a two-page file. It then
// adds four hand-made image documents.
std::vector<std::vector<uint8_t>> MakePdfSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        TPdfGraphic g;
        Paint(g, f);
        // The same fixed CreationTime value is used for every written seed.
        g.CreationTime = 946684800;
        TMemoryStream s;
        g.SaveToStream(s);
        seeds.push_back(Bytes(s));
    }
    TMemoryStream pages;
    for (TImageFormat f : {ifBlackWhite, ifTrueColor}) {
        TPdfGraphic g;
        Paint(g, f);
        g.CreationTime = 946684800;
        // The first document is saved into the empty stream and the second appended to it, giving
        // one seed with two documents.
        pages.Size() == 0 ? g.SaveToStream(pages) : g.AppendToStream(pages);
    }
    seeds.push_back(Bytes(pages));
    // 32 bytes hold 8 x 4 pixels at one byte each.
    const std::string grey(32, '\x7F');
    // The length is a reference to object 7. The first section gives it 4; the update replaces it
    // with 32, which matches the data.
    seeds.push_back(ImageDocument(
        "<< /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 7 0 R >>", grey,
        "7 0 obj\n32\nendobj\n"));
    // The Length of 3 matches the three data bytes given.
    seeds.push_back(ImageDocument(
        "<< /Width 8 /Height 4 /BitsPerComponent 8 /Filter /RunLengthDecode /Length 3 >>",
        std::string("\xE1\x40\x80", 3)));
    // The zlib stream of the rows 0F F0 0F F0.
    seeds.push_back(ImageDocument(
        "<< /Width 8 /Height 4 /BitsPerComponent 1 /Filter [/FlateDecode] /Length 12 >>",
        std::string("\x78\x9c\xe3\xff\xc0\xff\x01\x00\x04\x1e\x01\xff", 12)));
    // Two RGB pixels at 8 bits take 6 unfiltered bytes.
    seeds.push_back(ImageDocument("<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                  "/DeviceRGB /Length 6 >>",
                                  std::string("\xFF\x00\x00\x00\x00\xFF", 6)));
    return seeds;
}

} // namespace fuzz
