// PDF writing and reading: the document layout, round trips through every format,
// appending, the parser's errors on damaged files, and peer tools on both sides
// (qpdf and poppler check what we write, img2pdf writes what we read).
#include "FormatTestSupport.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/PdfGraphic.h"
#include "imaging/formats/PdfParser.h"
#include "imaging/formats/TiffDecoder.h"
#include "imaging/formats/TiffEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <zlib.h>

using namespace fmttest;

namespace {

// Returns the stream's whole memory from byte 0 to its size, whatever its position.
std::string Text(TMemoryStream& S) {
    return std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
}

// Copies G into a PDF graphic and fixes CreationTime so that the creation date in the information
// object is the same on every run; the result is the whole saved document as text.
std::string SavePdf(TDibGraphic& G) {
    TPdfGraphic pdf;
    pdf.Assign(&G);
    pdf.CreationTime = 946684800; // 2000-01-01
    TMemoryStream s;
    pdf.SaveToStream(s);
    return Text(s);
}

// A picture that JPEG keeps within a few levels: smooth ramps.
void PaintSmooth(TDibGraphic& G, TImageFormat Format, int W, int H, uint16_t Dpi = 96) {
    G.NewImage(W, H, Format, nullptr, Dpi, Dpi);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            G.SetPixel(x, y,
                       RGBToColor(uint8_t(x * 255 / (W - 1)), uint8_t(y * 255 / (H - 1)),
                                  uint8_t(128 + (x - y) / 4)));
}

// A classic PDF whose object N is Bodies[N - 1], with a correct cross-reference
// table; Trailer goes into the trailer dictionary.
std::string MakePdf(const std::vector<std::string>& Bodies,
                    const std::string& Trailer = "/Root 1 0 R") {
    // Each object's offset is taken before it is written, so its cross-reference entry points at
    // its "N 0 obj" line.
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + Bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One subsection from object 0: the free head entry, then one 20-byte entry per body, each
    // ending in CR LF.
    out += "xref\n0 " + std::to_string(Bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", o);
        out += entry;
    }
    // /Size counts entry 0 too, and startxref gives the offset of the xref keyword.
    out += "trailer\n<< /Size " + std::to_string(Bodies.size() + 1) + " " + Trailer +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Catalog, page tree and one page over image object 5 whose dictionary and data are
// given; PageExtra goes into the page dictionary.
std::vector<std::string> OneImagePage(const std::string& ImageDictionary, const std::string& Data,
                                      const std::string& PageExtra = "/MediaBox [0 0 72 72]") {
    // Objects 1 to 5 are catalog, page tree, page, resources and image; the page has no content
    // stream, and the caller's dictionary must carry a /Length for Data.
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R " + PageExtra + " /Resources 4 0 R >>",
            "<< /XObject << /Img 5 0 R >> >>",
            ImageDictionary + "\nstream\n" + Data + "\nendstream"};
}

// Page is 1-based, as the tests below use it.
std::unique_ptr<TPdfGraphic> Load(const std::string& Pdf, int Page = 1) {
    TReadOnlyMemoryStream s(Pdf.data(), int64_t(Pdf.size()));
    auto g = std::make_unique<TPdfGraphic>();
    g->LoadImage(s, Page);
    return g;
}

// Turns the outcome into one comparable string with the exception class named first, or "no error"
// when loading succeeds; handlers are tried in order.
std::string LoadError(const std::string& Pdf) {
    try {
        Load(Pdf);
    } catch (const EPdfError& e) {
        return std::string("EPdfError: ") + e.what();
    } catch (const EConvertError& e) {
        return std::string("EConvertError: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

TEST(PdfGraphic, OnePageDocumentLayout) {
    TDibGraphic image;
    // 800 x 600 pixels at 96 dpi give 800 x 72 / 96 = 600 by 450 points, the media box and drawing
    // scale checked below.
    PaintSmooth(image, ifTrueColor, 800, 600, 96);
    const std::string pdf = SavePdf(image);

    // The first 13 bytes: the version, three bytes above 0x7F and CR LF.
    EXPECT_EQ(pdf.substr(0, 13), std::string("%PDF-1.3\xFF\xFE\xFD\r\n"));
    EXPECT_NE(pdf.find("1 0 obj\r\n<</Creator (TPdfGraphic)\r\n/CreationDate (D:2000"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Producer (Lumivor Image Library)\r\n/Author ()\r\n/Title ()\r\n"
                       "/Subject ()\r\n/Keywords ()\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("2 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n3 0 R\r\n]\r\n/Count 1\r\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("3 0 obj\r\n<</Type /Page\r\n/Parent 2 0 R\r\n/Resources 4 0 R\r\n"
                       "/Contents [6 0 R]\r\n/MediaBox [0 0 600 450]\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("4 0 obj\r\n<< /XObject << /Im7 7 0 R >>\r\n/Font << >>\r\n>>\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("7 0 obj\r\n<</Type /XObject\r\n/Subtype /Image\r\n/Name /Im7\r\n"
                       "/Width 800\r\n/Height 600\r\n/BitsPerComponent 8\r\n"
                       "/ColorSpace /DeviceRGB\r\n/Length "),
              std::string::npos);
    // The image data starts right after the stream keyword with the JPEG start marker.
    EXPECT_NE(pdf.find("/Filter /DCTDecode\r\n>>\r\nstream\r\n\xFF\xD8"), std::string::npos);
    // The content stream maps the image's unit square onto the 600 x 450 page; its /Length must
    // equal this text's size.
    const std::string drawing = "q\r\n1 0 0 1 0 0 cm\r\n600 0 0 450 0 0 cm\r\n/Im7 Do\r\nQ\r\n";
    EXPECT_NE(pdf.find("6 0 obj\r\n<</Length " + std::to_string(drawing.size()) +
                       "\r\n>>\r\nstream\r\n" + drawing + "\r\nendstream\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("5 0 obj\r\n<</Type /Catalog\r\n/Pages 2 0 R\r\n/PageLayout /SinglePage\r\n"
                       "/PageMode /UseNone\r\n>>\r\nendobj\r\n"),
              std::string::npos);

    // Objects in the order information, pages, page, resources, image, contents, catalog.
    std::vector<size_t> at;
    // Searching with a leading CR LF keeps a number from matching the tail of a longer one; the 2
    // skipped bytes put each position on the number, and the write order must be 1, 2, 3, 4, 7, 6,
    // 5.
    for (int n : {1, 2, 3, 4, 7, 6, 5})
        at.push_back(pdf.find("\r\n" + std::to_string(n) + " 0 obj\r\n") + 2);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

    // Eight 20-byte entries, each pointing at its object.
    const size_t xref = pdf.rfind("xref\r\n0 8\r\n");
    ASSERT_NE(xref, std::string::npos);
    // 11 skips the xref line and the "0 8" line with their CR LF endings; eight entries of 20
    // bytes follow.
    const std::string table = pdf.substr(xref + 11, 8 * 20);
    EXPECT_EQ(table.substr(0, 20), "0000000000 65535 f\r\n");
    for (int n = 1; n < 8; ++n) {
        const std::string entry = table.substr(size_t(n) * 20, 20);
        EXPECT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n\r\n"))) << entry;
        const size_t offset = std::stoul(entry.substr(0, 10));
        // std::string::compare throws out_of_range when the offset lies past the end, failing the
        // test before substr uses it.
        EXPECT_EQ(pdf.compare(offset, 0, ""), 0);
        // The entry's offset must land on "N 0 obj", the number's digits plus 6 characters.
        EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj");
    }
    // The trailer follows the 160-byte table directly; /Root names the catalog 5, and startxref
    // repeats the table's own offset.
    EXPECT_EQ(pdf.substr(xref + 11 + 160), "trailer\r\n<</Size 8\r\n/Root 5 0 R\r\n/Info 1 0 R\r\n"
                                           ">>\r\nstartxref\r\n" +
                                               std::to_string(xref) + "\r\n%%EOF\r\n");
}

TEST(PdfGraphic, NumbersAndPageSizes) {
    // Numbers keep at most four rounded decimals, with trailing zeros and a bare point dropped;
    // 0.00001 rounds to 0.
    const std::pair<double, const char*> numbers[] = {{600, "600"},     {0, "0"},
                                                      {0.5, "0.5"},     {1.23456, "1.2346"},
                                                      {-2.25, "-2.25"}, {0.00001, "0"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(FormatPdfNumber(value), text) << value;

    // Media box = pixels x 72 / dpi, half to even; a resolution of 0 counts as 96 and a
    // page never shrinks below one point.
    const struct {
        int W, H, Dpi;
        const char* Box;
    } pages[] = {{800, 600, 96, "[0 0 600 450]"},
                 {100, 50, 72, "[0 0 100 50]"},
                 {5, 3, 240, "[0 0 2 1]"},
                 {1, 1, 600, "[0 0 1 1]"},
                 {96, 48, 0, "[0 0 72 36]"}};
    // Traced: 5 x 72 / 240 = 1.5 rounds to the even 2 and 3 x 72 / 240 = 0.9 to 1; 1 x 72 / 600 =
    // 0.12 would round to 0 and is raised to 1; at 0 dpi, 96 x 48 pixels count at 96 and give 72 x
    // 36.
    for (const auto& p : pages) {
        TDibGraphic image;
        image.NewImage(p.W, p.H, ifGray256, nullptr, 72, 72);
        TBitmapInfo info = image.BitmapInfo();
        (void)info;
        // The resolution is set after NewImage, so the 0 case replaces the 72 that NewImage gave.
        if (p.Dpi == 0) {
            image.SetXDpi(0);
            image.SetYDpi(0);
        } else {
            image.SetXDpi(uint16_t(p.Dpi));
            image.SetYDpi(uint16_t(p.Dpi));
        }
        const std::string pdf = SavePdf(image);
        EXPECT_NE(pdf.find(std::string("/MediaBox ") + p.Box), std::string::npos)
            << p.W << "x" << p.H << " at " << p.Dpi;
    }
}

// Written is painted and saved, Read is the format expected back, Filter is text that must appear
// in the image dictionary, and Tolerance is the largest channel difference allowed.
struct TRoundTrip {
    TImageFormat Written;
    TImageFormat Read;
    const char* Filter;
    int Tolerance;
};

class PdfRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(PdfRoundTrip, PageReadsBackThroughItsCodec) {
    const TRoundTrip c = GetParam();
    // 64 x 32 pixels at 144 dpi make a page of 32 x 16 points exactly, so that the
    // resolution comes back unchanged.
    TDibGraphic image;
    // One-bit pictures go through Paint; palette formats get flat blocks and the rest smooth
    // ramps, so the lossy codec stays within Tolerance.
    if (c.Written == ifBlackWhite) {
        Paint(image, c.Written, 64, 32, 144);
    } else if (c.Written == ifGray16 || c.Written == ifColor16 || c.Written == ifColor256) {
        // Flat 16 x 16 blocks, which JPEG keeps close.
        image.NewImage(64, 32, c.Written, nullptr, 144, 144);
        // 4 x 2 blocks of 16 pixels; at x = 20, y = 20 the index is (1 + 4 + 3) % 16 = 8, and the
        // eight blocks use indices 3 to 10.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                image.SetPixelIndex(x, y, (x / 16 + 4 * (y / 16) + 3) % 16);
    } else {
        PaintSmooth(image, c.Written, 64, 32, 144);
    }
    const std::string pdf = SavePdf(image);
    EXPECT_NE(pdf.find(c.Filter), std::string::npos);
    auto back = Load(pdf);
    EXPECT_EQ(back->ImageFormat(), c.Read);
    EXPECT_EQ(back->XDpi(), 144);
    EXPECT_EQ(back->YDpi(), 144);
    // Compare as colours: the expected picture in the format it comes back in.
    TDibGraphic expected;
    // SetPixel converts each colour into the Read format, so palette pictures are compared as the
    // grey or true-colour values they come back as.
    expected.NewImage(64, 32, c.Read, nullptr, 144, 144);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            expected.SetPixel(x, y, image.GetPixel(x, y));
    EXPECT_EQ(Difference(expected, *back, c.Tolerance), "");
}

// One-bit pages are CCITT coded and must come back exact; grey and palette pages come back as
// 8-bit grey or true colour, the palette ones with the widest tolerance, 90.
INSTANTIATE_TEST_SUITE_P(
    Formats, PdfRoundTrip,
    ::testing::Values(TRoundTrip{ifBlackWhite, ifBlackWhite,
                                 "/Filter [/CCITTFaxDecode] /DecodeParms[<< "
                                 "/Columns 64 /Rows 32 /K -1 >>]",
                                 0},
                      TRoundTrip{ifGray16, ifGray256, "/ColorSpace /DeviceGray\r\n", 12},
                      TRoundTrip{ifGray256, ifGray256, "/ColorSpace /DeviceGray\r\n", 12},
                      TRoundTrip{ifColor16, ifTrueColor, "/ColorSpace /DeviceRGB\r\n", 90},
                      TRoundTrip{ifColor256, ifTrueColor, "/ColorSpace /DeviceRGB\r\n", 90},
                      TRoundTrip{ifTrueColor, ifTrueColor, "/ColorSpace /DeviceRGB\r\n", 40}),
    [](const ::testing::TestParamInfo<TRoundTrip>& I) {
        // Names each instance by the written format's number.
        return std::to_string(int(I.param.Written));
    });

TEST(PdfGraphic, AppendRewritesEveryPage) {
    TMemoryStream doc;
    const TImageFormat formats[] = {ifBlackWhite, ifTrueColor, ifGray256, ifColor256};
    std::vector<std::string> originalImages;
    // Pages are 40 to 43 pixels wide at 72 dpi, so page N is 39 + N pixels and as many points
    // wide.
    for (size_t i = 0; i < std::size(formats); ++i) {
        TPdfGraphic page;
        if (formats[i] == ifBlackWhite)
            Paint(page, formats[i], 40 + int(i), 30, 72);
        else
            PaintSmooth(page, formats[i], 40 + int(i), 30, 72);
        // The first page starts the document; each later one is appended and must report progress
        // from 0 to 100 with itself as sender.
        if (i == 0) {
            page.SaveToStream(doc);
        } else {
            std::vector<int> seen;
            page.OnProgress = [&](TObject* Sender, uint8_t P) {
                EXPECT_EQ(Sender, &page);
                seen.push_back(P);
            };
            page.AppendToStream(doc);
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.front(), 0);
            EXPECT_EQ(seen.back(), 100);
        }
    }
    doc.SetPosition(0);
    TPdfGraphic reader;
    ASSERT_EQ(reader.GetImageCount(doc), 4);
    const std::string pdf = Text(doc);
    // 1 information, 2 pages, 3 catalog, then page, contents, resources, image per page.
    EXPECT_NE(pdf.find("/Kids [\r\n4 0 R\r\n8 0 R\r\n12 0 R\r\n16 0 R\r\n]\r\n/Count 4"),
              std::string::npos);
    // Four pages of four objects each after objects 1 to 3 make objects 1 to 19, so the table has
    // 20 entries counting entry 0; the last page, 16, is 43 x 30 points.
    EXPECT_NE(pdf.find("xref\r\n0 20\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("16 0 obj\r\n<</Type /Page\r\n/Parent 2 0 R\r\n/Resources 18 0 R\r\n"
                       "/Contents [17 0 R]\r\n/MediaBox [0 0 43 30]"),
              std::string::npos);
    // Earlier pages in the order page, resources, contents, image; the new one page,
    // resources, image, contents.
    EXPECT_LT(pdf.find("\n6 0 obj"), pdf.find("\n5 0 obj"));
    EXPECT_LT(pdf.find("\n5 0 obj"), pdf.find("\n7 0 obj"));
    EXPECT_LT(pdf.find("\n19 0 obj"), pdf.find("\n17 0 obj"));
    for (int page = 1; page <= 4; ++page) {
        doc.SetPosition(0);
        TPdfGraphic g;
        g.LoadImage(doc, page);
        EXPECT_EQ(g.Width(), 39 + page);
        EXPECT_EQ(g.XDpi(), 72);
        // Black-and-white and grey pages keep their formats; the 256-colour page comes back as
        // true colour.
        EXPECT_EQ(g.ImageFormat(),
                  page == 1 ? ifBlackWhite : (page == 3 ? ifGray256 : ifTrueColor));
    }
}

TEST(PdfGraphic, FailedAppendLeavesTheStream) {
    TPdfGraphic page;
    PaintSmooth(page, ifTrueColor, 8, 8);
    TMemoryStream empty;
    // Appending to an empty stream fails the header check and must write nothing.
    try {
        page.AppendToStream(empty);
        FAIL();
    } catch (const EPdfError& e) {
        EXPECT_STREQ(e.what(), "Invalid PDF stream: header not found !");
    }
    EXPECT_EQ(empty.Size(), 0);

    // A header with nothing after it also fails, and the stream keeps its exact bytes.
    const std::string broken = "%PDF-1.3\r\nnothing else";
    TMemoryStream s;
    s.WriteBuffer(broken.data(), int64_t(broken.size()));
    EXPECT_THROW(page.AppendToStream(s), EPdfError);
    EXPECT_EQ(Text(s), broken);
}

TEST(PdfGraphic, PageBeyondTheDocumentLeavesTheGraphic) {
    TPdfGraphic two;
    PaintSmooth(two, ifTrueColor, 9, 9);
    TMemoryStream doc;
    two.SaveToStream(doc);
    two.AppendToStream(doc);
    TPdfGraphic g;
    Paint(g, ifColor16, 5, 4);
    TDibGraphic before;
    before.Assign(&g);
    doc.SetPosition(0);
    // Page 5 of a two-page document does not throw and leaves the 5 x 4 picture identical to the
    // copy taken before.
    g.LoadImage(doc, 5);
    EXPECT_EQ(Difference(before, g), "");
}

TEST(PdfGraphic, LoadAllImagesMakesPdfFrames) {
    TMemoryStream doc;
    for (int i = 0; i < 3; ++i) {
        TPdfGraphic page;
        PaintSmooth(page, ifTrueColor, 10 + i, 10);
        // Page 1 is saved, pages 2 and 3 appended, 10, 11 and 12 pixels wide.
        i == 0 ? page.SaveToStream(doc) : page.AppendToStream(doc);
    }
    doc.SetPosition(0);
    TPdfGraphic g;
    g.LoadAllImages = true;
    g.LoadFromStream(doc);
    // Frames are numbered from 1, so frame 3 is the 12-pixel third page, while the graphic itself
    // holds the first page.
    ASSERT_EQ(g.FrameCount(), 3);
    EXPECT_EQ(g.GetFrame(3)->ClassName(), "TPdfGraphic");
    EXPECT_EQ(g.GetFrame(3)->Width(), 12);
    EXPECT_EQ(g.Width(), 10);
}

// ---- foreign documents

TEST(PdfParser, ReadsWhatOtherWritersDo) {
    // Uncompressed, Flate and run-length data; grey samples are 0 for black.
    std::string grey;
    // Sixteen grey levels 0, 17, ..., 255 fill a 4 x 4 picture; the first row reads 0x00, 0x11,
    // 0x22, 0x33.
    for (int i = 0; i < 16; ++i)
        grey += char(i * 17);
    std::string flate(64, '\0');
    // compress takes the buffer's capacity in flateSize and returns the compressed size there; 64
    // bytes leave room for the 16 input bytes.
    uLongf flateSize = flate.size();
    compress(reinterpret_cast<Bytef*>(flate.data()), &flateSize,
             reinterpret_cast<const Bytef*>(grey.data()), grey.size());
    flate.resize(flateSize);
    const std::string rgb("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    const std::string bits = "\x50\xA0"; // rows 0101 and 1010, 1 = white
    // Run-length data: length byte 15 copies the next 16 bytes and 128 ends the data, 18 bytes in
    // all, matching /Length 18.
    const std::string runs = std::string("\x0F", 1) + grey + "\x80";
    const struct {
        const char* Name;
        std::string Dictionary, Data;
        TImageFormat Format;
        int W, H;
        std::vector<TColor> Pixels;
    } cases[] = {
        {"plain grey",
         "<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 16 >>",
         grey,
         ifGray256,
         4,
         4,
         {0x000000, 0x111111, 0x222222, 0x333333}},
        {"flate grey",
         "<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode "
         "/Length " +
             std::to_string(flate.size()) + " >>",
         flate,
         ifGray256,
         4,
         4,
         {0x000000, 0x111111, 0x222222, 0x333333}},
        {"run-length grey in an array, lower case",
         "<< /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter "
         "[/runlengthdecode] /Length 18 >>",
         runs,
         ifGray256,
         4,
         4,
         {0x000000, 0x111111, 0x222222, 0x333333}},
        {"rgb",
         "<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 12 >>",
         rgb,
         ifTrueColor,
         2,
         2,
         {0xFF0000, 0x00FF00}},
        {"one bit",
         "<< /Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Length 2 >>",
         bits,
         ifBlackWhite,
         4,
         2,
         {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto g = Load(MakePdf(OneImagePage(c.Dictionary, c.Data)));
        ASSERT_EQ(g->ImageFormat(), c.Format);
        ASSERT_EQ(g->Width(), c.W);
        ASSERT_EQ(g->Height(), c.H);
        // Only the first row is compared with Pixels.
        for (size_t x = 0; x < c.Pixels.size(); ++x)
            EXPECT_EQ(g->GetPixel(int(x), 0), c.Pixels[x]) << x;
        // The 72 x 72 point media box is one inch, so the resolution equals the width in pixels.
        EXPECT_EQ(g->XDpi(), c.W * 72 / 72);
    }
}

TEST(PdfParser, MediaBoxesAndResolutions) {
    const std::string image =
        "<< /Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 32 >>";
    const std::string data(32, '\x80');
    const struct {
        const char* PageExtra;
        const char* TreeExtra;
        int XDpi, YDpi;
    } cases[] = {
        {"/MediaBox [0 0 72 72]", "", 8, 4},
        {"", "/MediaBox [0 0 36 144]", 16, 2},                         // inherited from the tree
        {"/MediaBox [ 0 0 3.6 7.2 ]", "/MediaBox [0 0 1 1]", 160, 40}, // own wins; decimals
        {"/MediaBox [10 20 82 92]", "", 8, 4}, // measured from left and bottom
        {"", "", 1, 1},                        // none: A4, 595 x 842 points
        {"/MediaBox [0 0 0 0]", "", 1, 1},     // empty box counts as none
    };
    // For the 8 x 4 image, resolution is pixels x 72 / box size: 8 x 72 / 36 = 16 and 4 x 72 / 144
    // = 2 for the inherited box, 8 x 72 / 3.6 = 160 and 4 x 72 / 7.2 = 40 for the decimal one;
    // without a box, both come out as 1.
    for (const auto& c : cases) {
        auto bodies = OneImagePage(image, data, c.PageExtra);
        // The tree body is rebuilt so that TreeExtra can give an inherited media box.
        bodies[1] = std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.TreeExtra + " >>";
        auto g = Load(MakePdf(bodies));
        EXPECT_EQ(g->XDpi(), c.XDpi) << c.PageExtra << " | " << c.TreeExtra;
        EXPECT_EQ(g->YDpi(), c.YDpi) << c.PageExtra << " | " << c.TreeExtra;
    }
}

TEST(PdfParser, NestedTreesPrevChainsAndReferences) {
    const std::string data(4, '\x40');
    // Two levels of page nodes, resources and XObject dictionary by reference, the
    // length by reference.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 72 72] >>",
        "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>",
        "<< /XObject 9 0 R >>",
        "<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 7 0 R >>"
        "\nstream\n" +
            data + "\nendstream",
        "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 1 >>",
        "4",
        "<< /Type /Page /Parent 6 0 R /Resources << /XObject << /X1 5 0 R >> >> >>",
        "<< /Im1 5 0 R >>"};
    // Tree 2 holds page 3 and subtree 6, whose only kid is page 8; page 3 reaches image 5 through
    // resources 4 and XObject dictionary 9, page 8 through inline dictionaries, and object 7 holds
    // the image's length 4.
    const std::string pdf = MakePdf(bodies);
    TReadOnlyMemoryStream s(pdf.data(), int64_t(pdf.size()));
    // Reads header, trailer and page tree in turn before any page lookup; the version 1.4 comes
    // from MakePdf's header line.
    TPDFParser parser(s);
    parser.ReadHeader();
    parser.ReadTrailer();
    parser.ReadPages();
    EXPECT_DOUBLE_EQ(parser.Version, 1.4);
    EXPECT_EQ(parser.CatalogNumber, 1);
    ASSERT_EQ(parser.Pages.size(), 2u);
    EXPECT_EQ(parser.Pages[1].Number, 8);
    EXPECT_EQ(parser.GetPageImage(1), 5);
    EXPECT_EQ(parser.GetPageImage(2), 5);
    // An object with no cross-reference entry comes back as an empty string.
    EXPECT_EQ(parser.GetObject(42), "");
    TMemoryStream out;
    // The /Length reference is resolved through object 7, so the 4 data bytes are copied.
    parser.GetStreamData(parser.GetObject(5), out);
    EXPECT_EQ(Text(out), data);

    // An update section whose /Prev leads to the original: the newer object wins.
    std::string updated = pdf;
    // 10 skips "startxref" and its newline; the number after it is the old table's offset, which
    // /Prev points back at.
    const size_t oldXref = pdf.rfind("startxref\n") + 10;
    const std::string prev = pdf.substr(oldXref, pdf.find('\n', oldXref) - oldXref);
    const size_t newObject = updated.size();
    updated += "7 0 obj\n3\nendobj\n";
    const size_t newXref = updated.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", newObject);
    // The subsection "7 1" has one entry, replacing object 7; /Size 10 covers objects 0 to 9.
    updated += std::string("xref\n7 1\n") + entry + "trailer\n<< /Size 10 /Root 1 0 R /Prev " +
               prev + " >>\nstartxref\n" + std::to_string(newXref) + "\n%%EOF\n";
    TReadOnlyMemoryStream s2(updated.data(), int64_t(updated.size()));
    TPDFParser newer(s2);
    // Only header and trailer are read here; GetObject works without the page tree.
    newer.ReadHeader();
    newer.ReadTrailer();
    TMemoryStream cut;
    newer.GetStreamData(newer.GetObject(5), cut);
    EXPECT_EQ(Text(cut), data.substr(0, 3));
}

// Damage that must end in the system's own messages, never in a crash or a hang.
TEST(PdfParser, DamagedDocumentsGiveTheirMessages) {
    const std::string image = "<< /Width 2 /Height 2 /BitsPerComponent 8 /Length 4 >>";
    const std::string good = MakePdf(OneImagePage(image, "abcd"));
    // + 1 skips the newline, giving the offset that startxref records.
    const size_t xref = good.rfind("\nxref\n") + 1;
    const std::string startxref = "startxref\n" + std::to_string(xref);
    // Replaces the first occurrence of From; a missing From fails the test and leaves S unchanged,
    // so a case cannot pass without its damage.
    auto replace = [](std::string S, const std::string& From, const std::string& To) {
        const size_t at = S.find(From);
        EXPECT_NE(at, std::string::npos) << From;
        return at == std::string::npos ? S : S.replace(at, From.size(), To);
    };
    // A document rebuilt with object Number's text changed.
    auto edited = [&](int Number, const std::string& From, const std::string& To,
                      const std::string& Trailer = "/Root 1 0 R") {
        auto bodies = OneImagePage(image, "abcd");
        bodies[size_t(Number - 1)] = replace(bodies[size_t(Number - 1)], From, To);
        return MakePdf(bodies, Trailer);
    };
    // Object 1's entry reads 0000000009 because the header line is 9 bytes; the no-catalog case
    // makes an empty edit and drops /Root from the trailer; no-header swaps those 9 bytes for 1100
    // spaces, and no-end swaps the final "%%EOF" line.
    const struct {
        const char* Name;
        std::string Pdf;
        std::string Error;
    } cases[] = {
        {"no header", std::string(1100, ' ') + good.substr(9),
         "EPdfError: Invalid PDF stream: header not found !"},
        {"no end", good.substr(0, good.size() - 6) + std::string(1100, ' '),
         "EPdfError: Invalid PDF stream: EOF not found !"},
        {"no startxref", replace(good, "startxref", "startxrex"),
         "EPdfError: Invalid PDF stream: XREF offset not found !"},
        {"offset 0", replace(good, startxref, "startxref\n0"),
         "EPdfError: Invalid PDF stream: XREF offset not found !"},
        {"offset not a number", replace(good, startxref, "startxref\nabc"),
         "EPdfError: Invalid PDF stream: XREF offset not found !"},
        {"offset beyond the file", replace(good, startxref, "startxref\n99999999999"),
         "EPdfError: Invalid PDF stream: \"xref\" not found !"},
        {"cross-reference stream", replace(good, "\nxref\n0 6", "\n6 0 obj << /Type /XRef >>"),
         "EPdfError: Invalid PDF stream: \"xref\" not found !"},
        {"object offset 0", replace(good, "0000000009 00000 n", "0000000000 00000 n"),
         "EPdfError: Invalid PDF stream: object offset 1 not valid !"},
        {"free object", replace(good, "0000000009 00000 n", "0000000009 00000 f"),
         "EPdfError: Invalid PDF stream: object offset 1 not valid !"},
        {"malformed entry", replace(good, "0000000009 00000 n", "00000000x9 00000 n"),
         "EConvertError: '00000000x9' is not a valid integer value"},
        {"malformed subsection", replace(good, "\nxref\n0 6", "\nxref\n0 six"),
         "EConvertError: 'six' is not a valid integer value"},
        {"no catalog", edited(1, "", "", "/Info 1 0 R"), "EPdfError: Parameter not found !"},
        {"no kids", edited(2, "/Kids [3 0 R]", ""), "EPdfError: Parameter not found !"},
        {"no width", edited(5, "/Width 2", ""), "EPdfError: Parameter not found !"},
        {"resources not a dictionary", edited(3, "/Resources 4 0 R", "/Resources /X"),
         "EPdfError: Parameter is not a dictionary !"},
        {"no stream", edited(5, "\nstream\nabcd\nendstream", ""), "EPdfError: Stream not found !"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.Pdf), c.Error) << c.Name;
}

TEST(PdfParser, LoopsAndHugeLengthsEnd) {
    const std::string data = "abcd";
    // A /Prev that points at its own section, a length that refers to its own object,
    // a length far beyond the file, and a page tree whose kid is its own parent.
    std::string selfPrev =
        MakePdf(OneImagePage("<< /Width 2 /Height 2 /BitsPerComponent 8 /Length 4 >>", data));
    const size_t xref = selfPrev.rfind("\nxref\n") + 1;
    // /Prev names the same table it sits in; loading must still end and read the 2-pixel width.
    selfPrev.replace(selfPrev.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + std::to_string(xref));
    EXPECT_EQ(Load(selfPrev)->Width(), 2);

    auto selfLength =
        OneImagePage("<< /Width 2 /Height 2 /BitsPerComponent 8 /Length 5 0 R >>", data);
    // The /Length reference points at object 5, the image itself; loading ends with the
    // missing-parameter message.
    EXPECT_EQ(LoadError(MakePdf(selfLength)), "EPdfError: Parameter not found !");

    auto huge = OneImagePage(
        "<< /Width 2 /Height 2 /BitsPerComponent 8 /Length 999999999999999999 >>", data);
    // A /Length far beyond the file still loads the 2 x 2 picture.
    EXPECT_EQ(Load(MakePdf(huge))->Width(), 2);

    auto cycle = OneImagePage("<< /Width 2 /Height 2 /BitsPerComponent 8 /Length 4 >>", data);
    // The tree lists itself twice among its kids; counting still ends, with the one page.
    cycle[1] = "<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R] /Count 1 >>";
    const std::string pdf = MakePdf(cycle);
    TReadOnlyMemoryStream s(pdf.data(), int64_t(pdf.size()));
    TPdfGraphic g;
    EXPECT_EQ(g.GetImageCount(s), 1);
}

// ---- the TIFF helpers

TEST(TiffHelpers, EncoderLayoutAndDecoderLookups) {
    TMemoryStream s;
    const uint8_t lead[3] = {1, 2, 3};
    // The lead bytes shift the TIFF to offset 3; the encoder is created there, and the offsets it
    // writes count from that start.
    s.WriteBuffer(lead, 3); // the TIFF starts at offset 3
    TTiffEncoder encoder(s);
    const uint8_t data[3] = {9, 9, 9};
    s.WriteBuffer(data, 3);
    encoder.BeginDirectory();
    // 70000 exceeds 16 bits, so it goes in as a long tag.
    encoder.AddLongTag(256, 70000);
    encoder.AddShortTag(262, 1);
    encoder.EndDirectory();
    // Header, 3 data bytes, a pad byte, the count and two entries; no next offset.
    ASSERT_EQ(s.Size(), 3 + 8 + 3 + 1 + 2 + 24);
    const uint8_t* t = s.Memory() + 3;
    EXPECT_EQ(std::memcmp(t, "II\x2A\x00\x0C\x00\x00\x00", 8), 0);
    EXPECT_EQ(std::memcmp(t + 12, "\x02\x00\x00\x01\x04\x00\x01\x00\x00\x00\x70\x11\x01\x00", 14),
              0);
    EXPECT_EQ(std::memcmp(t + 26, "\x06\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12), 0);

    s.SetPosition(3);
    // The decoder starts at the stream's position 3, as the encoder did.
    TTiffDecoder decoder(s);
    decoder.SelectDirectory(0);
    EXPECT_EQ(decoder.TagValue(256), 70000u);
    EXPECT_EQ(decoder.TagValue(262), 1u);
    try {
        // Tag 273 was never written, and its number appears in the message.
        decoder.TagValue(273);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TIFF Tag Not Found: 273");
    }
    // The chain ends where the next offset would be: there is no second directory.
    try {
        decoder.SelectDirectory(1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid TIFF Page Number");
    }

    // Big-endian, with a directory whose next offset points back at itself.
    const uint8_t mm[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0,    1, 0x01, 0x17, 0,
                          4,   0,   0, 0,  1, 0, 0, 1, 0x2C, 0, 0,    0,    8};
    TReadOnlyMemoryStream b(mm, sizeof mm);
    TTiffDecoder big(b);
    big.SelectDirectory(0);
    EXPECT_EQ(big.TagValue(279), 300u);
    // Selecting 1 must throw instead of accepting the self-referring offset as a second directory.
    EXPECT_THROW(big.SelectDirectory(1), Exception);
}

// ---- peer tools

class PdfPeers : public ::testing::Test {
protected:
    TTempFolder m_Dir;
};

TEST_F(PdfPeers, QpdfAndPopplerAcceptOurDocuments) {
    // Three pages: black and white, true colour, grey, each at its own resolution.
    const std::string file = m_Dir.File("ours.pdf");
    TPdfGraphic bw, colour, grey;
    Paint(bw, ifBlackWhite, 64, 40, 72);
    PaintSmooth(colour, ifTrueColor, 96, 48, 144);
    PaintSmooth(grey, ifGray256, 30, 20, 72);
    {
        TFileStream s(file, fmCreate);
        bw.SaveToStream(s);
    }
    for (TPdfGraphic* page : {&colour, &grey}) {
        TFileStream s(file, fmOpenReadWrite);
        page->AppendToStream(s);
    }
    std::string log;
    ASSERT_EQ(fmttest::Run("qpdf --check " + file, &log), 0) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    // Page sizes follow pixels x 72 / dpi: 96 x 48 pixels at 144 dpi make 48 x 24 points.
    ASSERT_EQ(fmttest::Run("pdfinfo -f 1 -l 3 " + file, &log), 0) << log;
    EXPECT_NE(log.find("Pages:           3"), std::string::npos) << log;
    EXPECT_NE(log.find("Page    1 size:  64 x 40 pts"), std::string::npos) << log;
    EXPECT_NE(log.find("Page    2 size:  48 x 24 pts"), std::string::npos) << log;
    EXPECT_NE(log.find("Page    3 size:  30 x 20 pts"), std::string::npos) << log;

    // Rendered at four times the images' own resolutions, poppler gives our pixels
    // back at the centre of every 4 x 4 block (at 1:1 it smooths the edges of
    // black-and-white images).
    const struct {
        int Page, Dpi;
        TPdfGraphic* Image;
        int Tolerance;
    } pages[] = {{1, 72, &bw, 0}, {2, 144, &colour, 40}, {3, 72, &grey, 12}};
    for (const auto& p : pages) {
        const std::string out = m_Dir.File("page" + std::to_string(p.Page));
        // Rendering at 4 x dpi maps each image pixel to a 4 x 4 block; the sample at (4x + 2, 4y +
        // 2) lies inside the block, away from its edges.
        ASSERT_EQ(fmttest::Run("pdftoppm -r " + std::to_string(4 * p.Dpi) + " -f " +
                                   std::to_string(p.Page) + " -l " + std::to_string(p.Page) +
                                   " -singlefile " + file + " " + out,
                               &log),
                  0)
            << log;
        const TRgbPicture rendered = DecodeWithImageMagick(out + ".ppm");
        ASSERT_EQ(rendered.Width, 4 * p.Image->Width());
        ASSERT_EQ(rendered.Height, 4 * p.Image->Height());
        int worst = 0;
        for (int y = 0; y < p.Image->Height(); ++y)
            for (int x = 0; x < p.Image->Width(); ++x) {
                const TColor a = p.Image->GetPixel(x, y), b = rendered.At(4 * x + 2, 4 * y + 2);
                // Compares the three 8-bit channels separately and keeps the worst difference over
                // the page.
                for (int shift : {0, 8, 16})
                    worst = std::max(worst,
                                     std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, p.Tolerance) << "page " << p.Page;
    }
}

TEST_F(PdfPeers, DocumentsOfImg2pdfReadBack) {
    std::string log;
    const std::string d = m_Dir.Path();
    // Two JPEGs, 64 x 48 colour at 96 dpi and 40 x 30 grey at 200 dpi, each become one page of the
    // peer document.
    ASSERT_EQ(fmttest::Run(
                  "/usr/bin/convert -size 64x48 gradient:red-blue -depth 8 -density 96 -units "
                  "PixelsPerInch -quality 95 " +
                      d +
                      "/a.jpg && /usr/bin/convert -size 40x30 "
                      "gradient:white-black -colorspace Gray -quality 95 -density 200 -units "
                      "PixelsPerInch " +
                      d + "/b.jpg && img2pdf " + d + "/a.jpg " + d + "/b.jpg -o " + d + "/peer.pdf",
                  &log),
              0)
        << log;
    // ImageMagick's policy here refuses PDF: check that our reader does not need it.
    const std::string file = d + "/peer.pdf";
    // The second argument of LoadGraphicFromFile picks the page.
    ASSERT_EQ(GetFileImageCount(file), 2);
    const TRgbPicture a = DecodeWithImageMagick(d + "/a.jpg");
    auto first = LoadGraphicFromFile(file, 1);
    EXPECT_EQ(first->ClassName(), "TPdfGraphic");
    EXPECT_EQ(first->ImageFormat(), ifTrueColor);
    // The page size the peer writes gives back the JPEG's 96 dpi, and 200 for the grey page.
    EXPECT_EQ(first->XDpi(), 96);
    EXPECT_EQ(MaxChannelDifference(*first, a), 0); // the JPEG data itself, not recompressed
    auto second = LoadGraphicFromFile(file, 2);
    EXPECT_EQ(second->ImageFormat(), ifGray256);
    EXPECT_EQ(second->Width(), 40);
    EXPECT_EQ(second->XDpi(), 200);
}

} // namespace
