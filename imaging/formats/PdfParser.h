#pragma once

#include "imaging/Exceptions.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TStream;

LUMIVOR_EXCEPTION_CLASS(EPdfError);
// A number in a cross-reference line that is not a whole number.
LUMIVOR_EXCEPTION_CLASS(EConvertError);

// One entry of a cross-reference section; free entries keep offset 0.
struct TPDFObject {
    int64_t Offset = 0;
    int Number = 0;
    int Generation = 0;
};

// A leaf of the page tree with its own or inherited media box, in points.
struct TPDFPage {
    int Number = 0;
    double MediaBox[4] = {0, 0, 0, 0}; // left, bottom, right, top
};

// A text-level reader of classic PDF files: the header, cross-reference tables (with
// their /Prev chain), the page tree, and each page's first image. Dictionary values
// are found by searching the object's text for the key. Cross-reference streams are
// not read: such files fail with the "xref" message.
//
// The parser reads the stream from its position at construction; offsets in the file
// count from there. Bad input raises EPdfError (or EConvertError for a malformed
// cross-reference line) and never loops: /Prev chains and page trees that come back
// to a part already read end there.
class TPDFParser {
public:
    explicit TPDFParser(TStream& Stream);

    // "%PDF-" within the first 1024 bytes, else "Invalid PDF stream: header not found !".
    void ReadHeader();
    // "%%EOF" and "startxref" within the last 1024 bytes, then the cross-reference
    // sections and trailers.
    void ReadTrailer();
    // Walks the page tree from the catalog. A page without any media box gets A4
    // (0 0 595 842).
    void ReadPages();

    // The text of the object from "N G obj" up to and including "endobj"; empty when
    // the number has no entry or its offset lies outside the file.
    std::string GetObject(int Number);
    // The object number of page PageNumber's (1-based) first image.
    int GetPageImage(int PageNumber);
    // The data of the stream in ObjectText, /Length bytes (fetched from the object it
    // refers to when given by reference; cut to what the object holds).
    void GetStreamData(const std::string& ObjectText, TStream& Output);

    double Version = 0;
    int64_t XrefOffset = 0;
    std::vector<TPDFObject> Objects;
    int CatalogNumber = -1;
    int InfoNumber = -1;
    std::vector<TPDFPage> Pages;

    // ---- dictionary values found by key (the key with its slash, "/Width")
    static bool HasKey(const std::string& Text, const std::string& Key);
    // The first run of digits after Key.
    static int64_t IntegerValue(const std::string& Text, const std::string& Key);
    // A number after Key, with sign and decimals.
    static double NumberValue(const std::string& Text, const std::string& Key);
    // The name after Key, with its slash ("/DCTDecode").
    static std::string NameValue(const std::string& Text, const std::string& Key);
    // The text between the next "[" and "]".
    static std::string ArrayValue(const std::string& Text, const std::string& Key);
    // From the next "<<" to its matching ">>", both included. Raises "Parameter is
    // not a dictionary !" when the value is something else.
    static std::string DictionaryValue(const std::string& Text, const std::string& Key);
    // True when the value after Key is a reference "N G R".
    static bool IsReference(const std::string& Text, const std::string& Key);
    // The object number of the reference after Key.
    static int ReferenceValue(const std::string& Text, const std::string& Key);

private:
    void ReadXref(int64_t Offset, int Depth);
    void WalkPages(int Number, const double* Inherited, int Depth);
    int64_t StreamLength(const std::string& ObjectText);
    // The dictionary of an object: in place when Text holds one after Key, else the
    // first dictionary of the object it refers to.
    std::string DictionaryOrReference(const std::string& Text, const std::string& Key);

    std::string m_Data;
    std::set<int64_t> m_XrefsRead;
    std::set<int> m_NodesWalked;
};
