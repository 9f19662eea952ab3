/*
 * Builds one-image-per-page PDF 1.3 documents by hand and reads a page's image back.
 * TDocumentWriter appends text to a memory stream and records where each object starts; Finish
 * turns those offsets into the cross-reference table, so objects may be written in any order.
 * EncodeImage makes CCITT or JPEG data, and WriteImage wraps it as an image object. LoadImage uses
 * TPDFParser to locate a page's first image. It hands that image's data to the JPEG class, or
 * wraps it in a TIFF directory built in memory and hands it to the TIFF class.
 */
#include "imaging/formats/PdfGraphic.h"

#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/ReadLimits.h"
#include "imaging/formats/TiffDecoder.h"
#include "imaging/formats/TiffEncoder.h"
#include "imaging/formats/TiffGraphic.h"
#include "imaging/transforms/ImageFormatTransform.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

std::string FormatPdfNumber(double Value) {
    char text[64];
    // Example: 612.5 prints as "612.5000" and is trimmed to "612.5", 595.0 becomes "595", and
    // -0.00001 prints "-0.0000", trims to "-0" and is then made "0".
    std::snprintf(text, sizeof text, "%.4f", Value);
    std::string s = text;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

namespace {

const char* const kEol = "\r\n";
// Used when an image carries no resolution, so that a page size can be worked out.
constexpr int kScreenDpi = 96;

std::string Str(int64_t Value) {
    return std::to_string(Value);
}

// The page size in points: pixels x 72 / dpi, rounded half to even, at least 1 so
// that a tiny image at a high resolution still makes a page.
int PagePoints(int Pixels, int Dpi) {
    if (Dpi <= 0)
        Dpi = kScreenDpi;
    // Example: 2480 pixels at 300 dpi gives 595.2, so 595 points. With no dpi, 96 is used, so 800
    // pixels give 600 points.
    const double points = std::nearbyint(double(Pixels) * 72.0 / Dpi);
    return points < 1 ? 1 : int(points);
}

// Text with \, ( and ) escaped and carriage return written as \r, for a PDF string.
std::string EscapeText(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        if (c == '\\' || c == '(' || c == ')')
            out += '\\';
        // A carriage return is not kept as a raw byte; it is written only as the two characters
        // \r.
        if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A document written line by line into a memory stream, with the offset of every
// object from the start of the document.
class TDocumentWriter {
public:
    // The writer holds a reference to Stream, so the stream must outlive it.
    explicit TDocumentWriter(TMemoryStream& Stream) : m_Stream(Stream) {}

    void Raw(const void* Data, int64_t Count) { m_Stream.WriteBuffer(Data, Count); }
    void Text(const std::string& S) { Raw(S.data(), int64_t(S.size())); }
    void Line(const std::string& S) { Text(S + kEol); }
    // "<<" carries no line end: the next text follows it directly.
    void Open() { Text("<<"); }

    void Header() {
        Text("%PDF-1.3");
        const uint8_t marks[3] = {0xFF, 0xFE, 0xFD};
        Raw(marks, 3);
        Text(kEol);
    }
    void BeginObject(int Number) {
        // The offset is taken before the "N 0 obj" line is written, so it points at that line. An
        // object number begun twice keeps its last offset.
        m_Offsets[Number] = m_Stream.Position();
        Line(Str(Number) + " 0 obj");
    }
    void EndObject() {
        Line(">>");
        Line("endobj");
    }

    void Info(int Number, std::time_t Time) {
        BeginObject(Number);
        Open();
        Line("/Creator (TPdfGraphic)");
        Line("/CreationDate (" + EscapeText("D:" + FormatDateTime("yyyymmddhhnnss", Time)) + ")");
        Line("/Producer (Lumivor Image Library)");
        Line("/Author ()");
        Line("/Title ()");
        Line("/Subject ()");
        Line("/Keywords ()");
        EndObject();
    }
    // /Count is the number of kids given, so Kids lists page objects directly.
    void PagesNode(int Number, const std::vector<int>& Kids) {
        BeginObject(Number);
        Open();
        Line("/Type /Pages");
        Line("/Kids [");
        for (int kid : Kids)
            Line(Str(kid) + " 0 R");
        Line("]");
        Line("/Count " + Str(int64_t(Kids.size())));
        EndObject();
    }
    void Page(int Number, int Parent, int Resources, int Contents, int W, int H) {
        BeginObject(Number);
        Open();
        Line("/Type /Page");
        Line("/Parent " + Str(Parent) + " 0 R");
        Line("/Resources " + Str(Resources) + " 0 R");
        Line("/Contents [" + Str(Contents) + " 0 R]");
        Line("/MediaBox [0 0 " + Str(W) + " " + Str(H) + "]");
        EndObject();
    }
    void Resources(int Number, int Image) {
        BeginObject(Number);
        Open();
        // Together with the "<<" from Open, this reads "<< /XObject << /ImN N 0 R >>". The name
        // /ImN is the one WriteImage gives the image object and the one the Do operator in
        // Contents draws.
        Line(" /XObject << /Im" + Str(Image) + " " + Str(Image) + " 0 R >>");
        Line("/Font << >>");
        EndObject();
    }
    void Contents(int Number, int Image, int W, int H) {
        // The second matrix scales the image's unit square to W x H points, so the image fills the
        // page; a 595 x 842 page gives "595 0 0 842 0 0 cm". The q and Q operators save and
        // restore the graphics state around it.
        const std::string drawing = std::string("q") + kEol + "1 0 0 1 0 0 cm" + kEol +
                                    FormatPdfNumber(W) + " 0 0 " + FormatPdfNumber(H) + " 0 0 cm" +
                                    kEol + "/Im" + Str(Image) + " Do" + kEol + "Q" + kEol;
        BeginObject(Number);
        Open();
        // /Length counts only the drawing text; the line end after it lies outside the stream
        // data. The dictionary is closed before "stream", so the object ends with a plain "endobj"
        // rather than EndObject.
        Line("/Length " + Str(int64_t(drawing.size())));
        Line(">>");
        Line("stream");
        Text(drawing);
        Text(kEol);
        Line("endstream");
        Line("endobj");
    }
    void Catalog(int Number, int Pages) {
        BeginObject(Number);
        Open();
        Line("/Type /Catalog");
        Line("/Pages " + Str(Pages) + " 0 R");
        Line("/PageLayout /SinglePage");
        Line("/PageMode /UseNone");
        EndObject();
    }
    // The cross-reference section for objects 0 .. Count - 1, the trailer and %%EOF.
    void Finish(int Count, int Root, int InfoNumber) {
        const int64_t xref = m_Stream.Position();
        Line("xref");
        Line("0 " + Str(Count));
        // Every entry is 20 bytes: ten offset digits, a space, five generation digits, a space,
        // the type letter and CRLF. Object 0 is the head of the free list.
        Line("0000000000 65535 f");
        for (int n = 1; n < Count; ++n) {
            char entry[32];
            // operator[] lists an object number that was never begun with offset 0, so callers
            // must begin every number from 1 to Count - 1.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n",
                          static_cast<long long>(m_Offsets[n]));
            Line(entry);
        }
        Line("trailer");
        Open();
        Line("/Size " + Str(Count));
        Line("/Root " + Str(Root) + " 0 R");
        Line("/Info " + Str(InfoNumber) + " 0 R");
        Line(">>");
        Line("startxref");
        // The xref offset was taken before "xref" was written, so it points at the keyword itself.
        Line(Str(xref));
        Line("%%EOF");
    }

private:
    TMemoryStream& m_Stream;
    // Object offsets keyed by object number.
    std::map<int, int64_t> m_Offsets;
};

// An image as the data of an image object, with the dictionary lines that say how
// to read it.
struct TEncodedImage {
    std::string BitsLine;
    std::string ColorSpaceLine;
    std::string Filter;
    std::vector<uint8_t> Data;
};

TEncodedImage EncodeImage(const TDibGraphic& Image, const TLumivorProgressEvent& Progress) {
    TEncodedImage out;
    TMemoryStream data;
    const TImageFormat format = Image.ImageFormat();
    // A black-and-white graphic is saved as a TIFF whose single strip holds every row. Those strip
    // bytes are the Group 4 data described by /DecodeParms, with K -1 and Columns and Rows taken
    // from the image.
    if (format == ifBlackWhite) {
        out.BitsLine = "/BitsPerComponent 1";
        out.ColorSpaceLine = "/ColorSpace /DeviceGray";
        out.Filter = "[/CCITTFaxDecode] /DecodeParms[<< /Columns " + Str(Image.Width()) +
                     " /Rows " + Str(Image.Height()) + " /K -1 >>]";
        TTiffGraphic tiff;
        tiff.Assign(&Image);
        tiff.SetCompression(tcGroup4);
        tiff.SetRowsPerStrip(Image.Height());
        tiff.DateTime = "2000:01:01 00:00:00"; // never seen: only the strip is kept
        tiff.OnProgress = Progress;
        TMemoryStream file;
        tiff.SaveToStream(file);
        file.SetPosition(0);
        TTiffDecoder decoder(file);
        decoder.SelectDirectory(0);
        const uint32_t offset = decoder.TagValue(273);
        const uint32_t count = decoder.TagValue(279);
        // The two tag values are used as the strip's offset and byte count within the saved file;
        // a strip that would reach past the file's end is refused.
        if (int64_t(offset) + count > file.Size())
            throw Exception("Invalid TIFF Page Number");
        out.Data.assign(file.Memory() + offset, file.Memory() + offset + count);
        return out;
    }
    // Every other format becomes JPEG: the two grey formats as 8-bit grey, the rest as true
    // colour. The graphic is converted first when it is not already in the target format.
    const bool grey = format == ifGray16 || format == ifGray256;
    out.BitsLine = "/BitsPerComponent 8";
    out.ColorSpaceLine = grey ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB";
    out.Filter = "/DCTDecode";
    TJpegGraphic jpeg;
    const TImageFormat target = grey ? ifGray256 : ifTrueColor;
    if (format == target) {
        jpeg.Assign(&Image);
    } else {
        TImageFormatTransform convert;
        convert.TargetFormat = target;
        convert.ApplyOnDest(Image, jpeg);
    }
    jpeg.OnProgress = Progress;
    jpeg.SaveToStream(data);
    out.Data.assign(data.Memory(), data.Memory() + data.Size());
    return out;
}

void WriteImage(TDocumentWriter& W, int Number, const TDibGraphic& Image,
                const TLumivorProgressEvent& Progress) {
    // The image is encoded first so that /Length can state the exact data size before the data
    // itself is written.
    const TEncodedImage encoded = EncodeImage(Image, Progress);
    W.BeginObject(Number);
    W.Open();
    W.Line("/Type /XObject");
    W.Line("/Subtype /Image");
    W.Line("/Name /Im" + Str(Number));
    W.Line("/Width " + Str(Image.Width()));
    W.Line("/Height " + Str(Image.Height()));
    W.Line(encoded.BitsLine);
    W.Line(encoded.ColorSpaceLine);
    W.Line("/Length " + Str(int64_t(encoded.Data.size())));
    W.Line("/Filter " + encoded.Filter);
    W.Line(">>");
    W.Line("stream");
    W.Raw(encoded.Data.data(), int64_t(encoded.Data.size()));
    // The line end after the data is not counted in /Length.
    W.Text(kEol);
    W.Line("endstream");
    W.Line("endobj");
}

std::time_t TimeOf(std::time_t Time) {
    return Time != 0 ? Time : std::time(nullptr);
}

// Writes the finished document over Stream from offset 0 and cuts it there.
void Replace(TStream& Stream, TMemoryStream& Document) {
    Stream.SetPosition(0);
    Stream.WriteBuffer(Document.Memory(), Document.Size());
    // SetSize cuts off the old document's tail when the new one is shorter; an old 10000-byte file
    // replaced by 8000 bytes ends at 8000.
    Stream.SetSize(Document.Size());
}

// Compares byte by byte, ignoring case as std::tolower sees it, so "/dctdecode" matches
// "/DCTDecode". Texts of different lengths never match.
bool SameName(std::string A, std::string B) {
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(A[i])) !=
            std::tolower(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

int DpiOf(int64_t Pixels, double Points) {
    // Points / 72 is the size in inches. Example: 2480 pixels across 595 points is 8.26 inches, so
    // 300 dpi. Results are kept within 1..65535, so the uint16_t casts in LoadImage keep the
    // value.
    const double dpi = std::nearbyint(double(Pixels) / (Points / 72.0));
    return dpi < 1 ? 1 : (dpi > 65535 ? 65535 : int(dpi));
}

} // namespace

// ---- writing

void TPdfGraphic::SaveToStream(TStream& Stream) {
    if (IsEmpty())
        throw ELumivorError("Graphic is empty");
    // Fixed object numbers for the one-page document. kCount is one past the last object: the size
    // of the cross-reference table, counting object 0.
    enum {
        kInfo = 1,
        kPages = 2,
        kPage = 3,
        kResources = 4,
        kCatalog = 5,
        kContents = 6,
        kImage = 7,
        kCount = 8
    };
    const int w = PagePoints(Width(), XDpi());
    const int h = PagePoints(Height(), YDpi());
    TLumivorProgressEvent progress;
    // The JPEG and TIFF classes report progress with themselves as sender; this lambda forwards it
    // with this graphic as sender.
    if (OnProgress)
        progress = [this](TObject*, uint8_t Percent) { OnProgress(this, Percent); };

    TMemoryStream document;
    TDocumentWriter writer(document);
    writer.Header();
    writer.Info(kInfo, TimeOf(CreationTime));
    writer.PagesNode(kPages, {kPage});
    writer.Page(kPage, kPages, kResources, kContents, w, h);
    writer.Resources(kResources, kImage);
    // The image object is written before Contents even though it is numbered after it; Finish only
    // needs the recorded offsets.
    WriteImage(writer, kImage, *this, progress);
    writer.Contents(kContents, kImage, w, h);
    writer.Catalog(kCatalog, kPages);
    writer.Finish(kCount, kCatalog, kInfo);
    // Unlike AppendToStream, the document is written at Stream's current position, and Stream's
    // size is not set here.
    Stream.WriteBuffer(document.Memory(), document.Size());
}

void TPdfGraphic::AppendToStream(TStream& Stream) {
    if (IsEmpty())
        throw ELumivorError("Graphic is empty");
    int previous = 255;
    previous = FireProgress(this, 0, 0, previous, 100, OnProgress);
    TPdfGraphic existing;
    Stream.SetPosition(0);
    // The existing document is read from offset 0. A stream without "%PDF-" near its start makes
    // this throw before anything is written, so Stream must already hold a document.
    const int pages = existing.GetImageCount(Stream);

    enum { kInfo = 1, kPages = 2, kCatalog = 3 };
    // Each page takes four numbers from 4 on: page N, contents N + 1, resources N + 2, image N +
    // 3. With two existing pages these are 4..7 and 8..11, the new page gets 12..15, and Finish
    // receives 16.
    auto pageNumber = [](int I) { return 4 + 4 * I; };
    std::vector<int> kids;
    for (int i = 0; i <= pages; ++i)
        kids.push_back(pageNumber(i));

    TMemoryStream document;
    TDocumentWriter writer(document);
    writer.Header();
    writer.Info(kInfo, TimeOf(CreationTime));
    writer.PagesNode(kPages, kids);
    for (int i = 0; i < pages; ++i) {
        // The stream is rewound before each load because the parser reads from its current
        // position to its end, and counts all offsets from there.
        Stream.SetPosition(0);
        existing.LoadImage(Stream, i + 1);
        const int page = pageNumber(i);
        const int w = PagePoints(existing.Width(), existing.XDpi());
        const int h = PagePoints(existing.Height(), existing.YDpi());
        writer.Page(page, kPages, page + 2, page + 1, w, h);
        writer.Resources(page + 2, page + 3);
        writer.Contents(page + 1, page + 3, w, h);
        // Each existing page is decoded and encoded afresh, so a JPEG page goes through a new JPEG
        // encoding. No progress handler is passed for these pages.
        WriteImage(writer, page + 3, existing, {});
        previous = FireProgress(this, i, 0, previous, pages, OnProgress);
    }
    const int page = pageNumber(pages);
    const int w = PagePoints(Width(), XDpi());
    const int h = PagePoints(Height(), YDpi());
    writer.Page(page, kPages, page + 2, page + 1, w, h);
    writer.Resources(page + 2, page + 3);
    WriteImage(writer, page + 3, *this, {});
    writer.Contents(page + 1, page + 3, w, h);
    writer.Catalog(kCatalog, kPages);
    writer.Finish(pageNumber(pages + 1), kCatalog, kInfo);
    // This is the only place Stream is changed, and it happens after the whole new document exists
    // in memory.
    Replace(Stream, document);
    FireProgress(this, 100, 0, previous, 100, OnProgress);
}

// ---- reading

int TPdfGraphic::GetImageCount(TStream& Stream) {
    // The parser reads from the stream's current position.
    TPDFParser parser(Stream);
    parser.ReadHeader();
    parser.ReadTrailer();
    parser.ReadPages();
    return int(parser.Pages.size());
}

void TPdfGraphic::LoadImage(TStream& Stream, int PageNumber) {
    TPDFParser parser(Stream);
    parser.ReadHeader();
    parser.ReadTrailer();
    parser.ReadPages();
    if (PageNumber < 1 || size_t(PageNumber) > parser.Pages.size())
        return;
    const TPDFPage& page = parser.Pages[size_t(PageNumber - 1)];
    // The image is the first object named in the page's /XObject resources.
    const std::string image = parser.GetObject(parser.GetPageImage(PageNumber));

    const int64_t width = TPDFParser::IntegerValue(image, "/Width");
    const int64_t height = TPDFParser::IntegerValue(image, "/Height");
    // For RGB the bit count becomes bits per pixel: 8 per component becomes 24, which selects the
    // three-sample case below.
    int64_t bits = TPDFParser::IntegerValue(image, "/BitsPerComponent");
    if (TPDFParser::HasKey(image, "/ColorSpace") &&
        SameName(TPDFParser::NameValue(image, "/ColorSpace"), "/DeviceRGB"))
        bits *= 3;
    std::string filter;
    // The filter may be a name or an array. For an array, the text between the brackets is taken
    // and trimmed, so "[/CCITTFaxDecode]" compares as "/CCITTFaxDecode".
    if (TPDFParser::HasKey(image, "/Filter")) {
        const size_t at = image.find("/Filter");
        size_t pos = at + 7;
        while (pos < image.size() &&
               (image[pos] == ' ' || image[pos] == '\r' || image[pos] == '\n'))
            ++pos;
        filter = pos < image.size() && image[pos] == '[' ? TPDFParser::ArrayValue(image, "/Filter")
                                                         : TPDFParser::NameValue(image, "/Filter");
        while (!filter.empty() && std::isspace(static_cast<unsigned char>(filter.front())))
            filter.erase(filter.begin());
        while (!filter.empty() && std::isspace(static_cast<unsigned char>(filter.back())))
            filter.pop_back();
    }
    const bool jpeg = SameName(filter, "/DCTDecode");
    // Compression values for the TIFF directory: a filter not named here, or no filter at all,
    // keeps 1.
    uint16_t compression = 1;
    if (SameName(filter, "/RunLengthDecode"))
        compression = 32773;
    else if (SameName(filter, "/FlateDecode"))
        compression = 32946;
    else if (SameName(filter, "/CCITTFaxDecode"))
        compression = 4;

    // The resolution comes from the page's media box width and height in points; see DpiOf.
    const int xDpi = DpiOf(width, page.MediaBox[2] - page.MediaBox[0]);
    const int yDpi = DpiOf(height, page.MediaBox[3] - page.MediaBox[1]);

    TMemoryStream data;
    // The stream data is copied still coded; decoding is left to the JPEG or TIFF class.
    parser.GetStreamData(image, data);
    data.SetPosition(0);
    TLumivorProgressEvent progress;
    if (OnProgress)
        progress = [this](TObject*, uint8_t Percent) { OnProgress(this, Percent); };

    if (jpeg) {
        TJpegGraphic reader;
        reader.OnProgress = progress;
        reader.LoadImage(data, 1);
        Assign(&reader);
    } else {
        // Only this path checks the size, since width and height must fit the 32-bit tags below.
        if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
            throw EPdfError("Parameter not found !");
        TMemoryStream tiff;
        TTiffEncoder encoder(tiff);
        // The raw data goes first, at the encoder's current position, and the directory follows
        // it. That recorded position becomes the strip offset.
        const int64_t dataOffset = encoder.Position();
        tiff.WriteBuffer(data.Memory(), data.Size());
        encoder.BeginDirectory();
        encoder.AddLongTag(256, uint32_t(width));
        encoder.AddLongTag(257, uint32_t(height));
        // Grey samples of a PDF are 0 for black: MinIsBlack, also for one bit
        // (CCITT data keeps MinIsWhite, the sense its runs are coded in).
        switch (bits) {
        case 1:
            encoder.AddShortTag(258, 1);
            break;
        case 4:
            encoder.AddShortTag(258, 4);
            break;
        case 8:
            encoder.AddShortTag(258, 8);
            break;
        case 24:
            encoder.AddShortTag(258, 8);
            break;
        default:
            break;
        }
        encoder.AddShortTag(259, compression);
        if (bits == 1 || bits == 4 || bits == 8)
            encoder.AddShortTag(262, compression == 4 ? 0 : 1);
        else if (bits == 24)
            encoder.AddShortTag(262, 2);
        encoder.AddShortTag(266, 1);
        encoder.AddLongTag(273, uint32_t(dataOffset));
        if (bits == 1 || bits == 4 || bits == 8)
            encoder.AddShortTag(277, 1);
        else if (bits == 24)
            encoder.AddShortTag(277, 3);
        // The whole image is one strip: rows per strip equals the height, and the byte count is
        // the whole data size.
        encoder.AddLongTag(278, uint32_t(height));
        encoder.AddLongTag(279, uint32_t(data.Size()));
        encoder.AddLongTag(292, 0);
        encoder.EndDirectory();
        tiff.SetPosition(0);
        TTiffGraphic reader;
        reader.OnProgress = progress;
        reader.LoadImage(tiff, 1);
        Assign(&reader);
    }
    // DpiOf keeps both values within 1..65535, so these casts keep them unchanged.
    SetXDpi(uint16_t(xDpi));
    SetYDpi(uint16_t(yDpi));
}
