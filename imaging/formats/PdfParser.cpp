/*
 * Reads the structure of a PDF held entirely in memory. The constructor copies the stream from its
 * current position to the end, and every offset counts from there. ReadTrailer finds startxref
 * near the end and follows the chain of cross-reference sections, filling Objects and the catalog
 * and info numbers. ReadPages needs these, so it walks the page tree only after ReadTrailer.
 * GetObject cuts an object's text out by its recorded offset, and the static value functions find
 * keys and values in that text by plain text search.
 */
#include "imaging/formats/PdfParser.h"

#include "imaging/Stream.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The header is looked for in the first 1024 bytes, and the end marker in the last 1024.
constexpr size_t kProbeSize = 1024;
// Further sections than this in one /Prev chain are not read.
constexpr int kMaxXrefSections = 4096;
// Page trees deeper than this are not walked.
constexpr int kMaxTreeDepth = 256;
// A4 in points, for pages that have no media box anywhere in their tree.
constexpr double kA4Box[4] = {0, 0, 595, 842};

// NUL also counts as white space.
bool IsWhite(char C) {
    return C == ' ' || C == '\r' || C == '\n' || C == '\t' || C == '\f' || C == '\0';
}
bool IsDelimiter(char C) {
    return IsWhite(C) || std::strchr("/[]<>(){}%", C) != nullptr;
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

size_t SkipWhite(const std::string& Text, size_t Pos) {
    while (Pos < Text.size() && IsWhite(Text[Pos]))
        ++Pos;
    return Pos;
}

// The position just after Key where Key stands as a whole name, or npos.
size_t FindKey(const std::string& Text, const std::string& Key) {
    // A key counts only when a delimiter or the end of the text follows it, so "/Page" is not
    // found in "/Pages". It matches a name anywhere, as key or as value: "/Type /Pages" contains
    // "/Pages".
    for (size_t at = Text.find(Key); at != std::string::npos; at = Text.find(Key, at + 1)) {
        const size_t end = at + Key.size();
        if (end >= Text.size() || IsDelimiter(Text[end]))
            return end;
    }
    return std::string::npos;
}

size_t ValueStart(const std::string& Text, const std::string& Key) {
    const size_t end = FindKey(Text, Key);
    if (end == std::string::npos)
        throw EPdfError("Parameter not found !");
    return SkipWhite(Text, end);
}

// Digits from Pos on; at most 18 so that the value fits.
bool ReadDigits(const std::string& Text, size_t& Pos, int64_t& Value) {
    // Fails without moving when no digit stands at Pos. Digits after the eighteenth are passed
    // over but not added, so a 20-digit run yields its first 18 digits, which stay below the
    // int64_t limit.
    if (Pos >= Text.size() || !IsDigit(Text[Pos]))
        return false;
    Value = 0;
    int count = 0;
    for (; Pos < Text.size() && IsDigit(Text[Pos]); ++Pos)
        if (++count <= 18)
            Value = Value * 10 + (Text[Pos] - '0');
    return true;
}

std::vector<std::string> Tokens(const std::string& Text) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    // Tokens are split at white space only: "[3 0 R]" gives "[3", "0" and "R]".
    while ((pos = SkipWhite(Text, pos)) < Text.size()) {
        size_t end = pos;
        while (end < Text.size() && !IsWhite(Text[end]))
            ++end;
        tokens.push_back(Text.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

bool ParseNumber(const std::string& Token, double& Value) {
    if (Token.empty())
        return false;
    char* end = nullptr;
    Value = std::strtod(Token.c_str(), &end);
    // The whole token must be a number. NaN, the only value not equal to itself, is refused, as is
    // any value of magnitude 1e15 or more, including infinities.
    return end != Token.c_str() && *end == '\0' && Value == Value && std::abs(Value) < 1e15;
}

// A whole number in a cross-reference line, as the string-to-integer conversion
// takes it: blanks around it allowed, anything else an error.
int64_t ConvertInteger(const std::string& Text) {
    size_t pos = SkipWhite(Text, 0);
    bool negative = false;
    if (pos < Text.size() && (Text[pos] == '-' || Text[pos] == '+'))
        negative = Text[pos++] == '-';
    int64_t value = 0;
    const size_t first = pos;
    // Example: "0000012345" gives 12345 and " 17 " gives 17, while "12a", an empty field, or more
    // than 18 digits throw EConvertError.
    if (!ReadDigits(Text, pos, value) || pos - first > 18 || SkipWhite(Text, pos) != Text.size())
        throw EConvertError(Format("'%s' is not a valid integer value", Text.c_str()));
    return negative ? -value : value;
}

// One line from Pos, without its end; Pos moves past the end of line.
std::string ReadLine(const std::string& Data, size_t& Pos) {
    // Pos ends after a CR, an LF or a CRLF, so one call passes over a single line end only.
    const size_t start = Pos;
    while (Pos < Data.size() && Data[Pos] != '\r' && Data[Pos] != '\n')
        ++Pos;
    std::string line = Data.substr(start, Pos - start);
    if (Pos < Data.size() && Data[Pos] == '\r')
        ++Pos;
    if (Pos < Data.size() && Data[Pos] == '\n')
        ++Pos;
    return line;
}

// "<<" at Pos to its matching ">>", or to the end when it never closes.
std::string MatchDictionary(const std::string& Text, size_t Pos) {
    // Nested pairs are counted, so "<< /A << /B 1 >> >>" is returned whole rather than cut at the
    // first ">>". A single '<' or '>' does not count.
    int depth = 0;
    for (size_t i = Pos; i + 1 < Text.size(); ++i) {
        if (Text[i] == '<' && Text[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (Text[i] == '>' && Text[i + 1] == '>') {
            ++i;
            if (--depth == 0)
                return Text.substr(Pos, i + 1 - Pos);
        }
    }
    return Text.substr(Pos);
}

bool ReadBox(const std::string& Text, double* Box) {
    // Any failure returns false and leaves Box untouched: no key, an unreadable array, fewer than
    // four numbers, or an empty or inverted box. The caller then keeps its inherited box.
    if (FindKey(Text, "/MediaBox") == std::string::npos)
        return false;
    std::string array;
    try {
        array = TPDFParser::ArrayValue(Text, "/MediaBox");
    } catch (const EPdfError&) {
        return false;
    }
    const std::vector<std::string> tokens = Tokens(array);
    double v[4];
    if (tokens.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!ParseNumber(tokens[size_t(i)], v[i]))
            return false;
    // An empty or inverted box says nothing about the page's size.
    if (v[2] - v[0] <= 0 || v[3] - v[1] <= 0)
        return false;
    std::copy(v, v + 4, Box);
    return true;
}

} // namespace

TPDFParser::TPDFParser(TStream& Stream) {
    // Only the bytes from the current position on are kept, and the buffer shrinks to what Read
    // actually returned. An exhausted stream leaves m_Data empty.
    const int64_t size = Stream.Size() - Stream.Position();
    if (size > 0) {
        m_Data.resize(size_t(size));
        m_Data.resize(size_t(Stream.Read(m_Data.data(), size)));
    }
}

// ---- dictionary values

bool TPDFParser::HasKey(const std::string& Text, const std::string& Key) {
    return FindKey(Text, Key) != std::string::npos;
}

int64_t TPDFParser::IntegerValue(const std::string& Text, const std::string& Key) {
    size_t pos = ValueStart(Text, Key);
    // The value is the first run of digits after the key, wherever it starts; anything before the
    // digits is passed over, so "/Width 640" gives 640.
    while (pos < Text.size() && !IsDigit(Text[pos]))
        ++pos;
    int64_t value = 0;
    if (!ReadDigits(Text, pos, value))
        throw EPdfError("Parameter not found !");
    return value;
}

double TPDFParser::NumberValue(const std::string& Text, const std::string& Key) {
    const size_t pos = ValueStart(Text, Key);
    size_t end = pos;
    while (end < Text.size() && !IsDelimiter(Text[end]))
        ++end;
    double value = 0;
    if (!ParseNumber(Text.substr(pos, end - pos), value))
        throw EPdfError("Parameter not found !");
    return value;
}

std::string TPDFParser::NameValue(const std::string& Text, const std::string& Key) {
    const size_t pos = ValueStart(Text, Key);
    // A leading slash is kept as part of the name: "/ColorSpace /DeviceRGB" gives "/DeviceRGB".
    size_t end = pos < Text.size() && Text[pos] == '/' ? pos + 1 : pos;
    while (end < Text.size() && !IsDelimiter(Text[end]))
        ++end;
    return Text.substr(pos, end - pos);
}

std::string TPDFParser::ArrayValue(const std::string& Text, const std::string& Key) {
    const size_t pos = ValueStart(Text, Key);
    // Brackets do not nest. The text runs from the first '[' after the key to the next ']', or to
    // the end when no ']' follows.
    const size_t open = Text.find('[', pos);
    if (open == std::string::npos)
        throw EPdfError("Parameter not found !");
    const size_t close = Text.find(']', open);
    return Text.substr(open + 1, (close == std::string::npos ? Text.size() : close) - open - 1);
}

std::string TPDFParser::DictionaryValue(const std::string& Text, const std::string& Key) {
    const size_t pos = ValueStart(Text, Key);
    // The dictionary must open right where the value starts, after white space.
    if (Text.compare(pos, 2, "<<") != 0)
        throw EPdfError("Parameter is not a dictionary !");
    return MatchDictionary(Text, pos);
}

bool TPDFParser::IsReference(const std::string& Text, const std::string& Key) {
    size_t pos = FindKey(Text, Key);
    if (pos == std::string::npos)
        return false;
    // Matches the "number generation R" form, as in "/Length 12 0 R"; a direct "/Length 1234" is
    // not a reference.
    int64_t number = 0, generation = 0;
    pos = SkipWhite(Text, pos);
    if (!ReadDigits(Text, pos, number))
        return false;
    pos = SkipWhite(Text, pos);
    if (!ReadDigits(Text, pos, generation))
        return false;
    pos = SkipWhite(Text, pos);
    return pos < Text.size() && Text[pos] == 'R';
}

int TPDFParser::ReferenceValue(const std::string& Text, const std::string& Key) {
    size_t pos = ValueStart(Text, Key);
    // Reads the object number at the value's start; the generation is not used.
    const size_t r = Text.find('R', pos);
    int64_t value = 0;
    if (r == std::string::npos || !ReadDigits(Text, pos, value) || value > INT_MAX)
        throw EPdfError("Parameter not found !");
    return int(value);
}

std::string TPDFParser::DictionaryOrReference(const std::string& Text, const std::string& Key) {
    if (!IsReference(Text, Key))
        return DictionaryValue(Text, Key);
    const std::string object = GetObject(ReferenceValue(Text, Key));
    // A referenced object's text starts with "N G obj", so its first "<<" opens the wanted
    // dictionary.
    const size_t open = object.find("<<");
    if (open == std::string::npos)
        throw EPdfError("Parameter is not a dictionary !");
    return MatchDictionary(object, open);
}

// ---- file structure

void TPDFParser::ReadHeader() {
    const std::string head = m_Data.substr(0, kProbeSize);
    const size_t at = head.find("%PDF-");
    if (at == std::string::npos)
        throw EPdfError("Invalid PDF stream: header not found !");
    const size_t major = at + 5, minor = at + 7;
    // Example: "%PDF-1.3" gives 1 + 3 / 10 = 1.3. When the two digits are missing, Version is not
    // assigned.
    if (minor < m_Data.size() && IsDigit(m_Data[major]) && IsDigit(m_Data[minor]))
        Version = (m_Data[major] - '0') + (m_Data[minor] - '0') / 10.0;
}

void TPDFParser::ReadTrailer() {
    const size_t tailStart = m_Data.size() > kProbeSize ? m_Data.size() - kProbeSize : 0;
    const std::string tail = m_Data.substr(tailStart);
    // The last "%%EOF" in the final 1024 bytes is used, so in an updated file the newest trailer
    // wins; startxref is the last one before it.
    const size_t eof = tail.rfind("%%EOF");
    if (eof == std::string::npos)
        throw EPdfError("Invalid PDF stream: EOF not found !");
    const size_t start = tail.rfind("startxref", eof);
    if (start == std::string::npos)
        throw EPdfError("Invalid PDF stream: XREF offset not found !");
    const std::string text = tail.substr(start + 9, eof - start - 9);
    size_t pos = SkipWhite(text, 0);
    int64_t offset = 0;
    // Only white space may surround the offset, and an offset of 0 is refused.
    if (!ReadDigits(text, pos, offset) || SkipWhite(text, pos) != text.size() || offset == 0)
        throw EPdfError("Invalid PDF stream: XREF offset not found !");
    XrefOffset = offset;
    ReadXref(offset, 0);
}

void TPDFParser::ReadXref(int64_t Offset, int Depth) {
    // m_XrefsRead lets each offset be read only once, so a /Prev chain that loops back ends; Depth
    // caps a long chain.
    if (Depth > kMaxXrefSections || !m_XrefsRead.insert(Offset).second)
        return;
    // An offset outside the data leaves pos at the end, so the "xref" test below fails and throws.
    size_t pos = Offset >= 0 && uint64_t(Offset) < m_Data.size() ? size_t(Offset) : m_Data.size();
    // Writers that point just before the keyword are common enough to allow.
    pos = SkipWhite(m_Data, pos);
    if (m_Data.compare(pos, 4, "xref") != 0)
        throw EPdfError("Invalid PDF stream: \"xref\" not found !");
    pos += 4;
    for (int i = 0; i < 2 && pos < m_Data.size() && (m_Data[pos] == '\r' || m_Data[pos] == '\n');
         ++i)
        ++pos;
    for (;;) {
        pos = SkipWhite(m_Data, pos);
        if (pos >= m_Data.size() || m_Data.compare(pos, 7, "trailer") == 0)
            break;
        // Each subsection starts with a "first count" line, such as "0 8", followed by count
        // entries.
        const std::vector<std::string> header = Tokens(ReadLine(m_Data, pos));
        if (header.size() != 2)
            throw EConvertError(Format("'%s' is not a valid integer value",
                                       header.empty() ? "" : header.back().c_str()));
        const int64_t first = ConvertInteger(header[0]);
        const int64_t count = ConvertInteger(header[1]);
        for (int64_t i = 0; i < count && pos < m_Data.size(); ++i) {
            // Entries are fixed-width. "0000012345 00000 n" gives offset 12345 from columns 0..9
            // and generation 0 from 11..15; column 17 holds n or f.
            const std::string line = ReadLine(m_Data, pos);
            if (line.size() < 16)
                throw EConvertError(Format("'%s' is not a valid integer value", line.c_str()));
            TPDFObject object;
            object.Offset = ConvertInteger(line.substr(0, 10));
            object.Generation = int(ConvertInteger(line.substr(11, 5)));
            const int64_t number = first + i;
            if (number < 0 || number > INT_MAX)
                continue;
            object.Number = int(number);
            // A free entry's offset field links the free list, it is no position.
            if (line.size() > 17 && line[17] == 'f')
                object.Offset = 0;
            // This section's entries are stored before the /Prev sections are read, and GetObject
            // takes the first match, so the newest entry for a number wins.
            Objects.push_back(object);
        }
    }
    if (m_Data.compare(pos, 7, "trailer") != 0)
        return;
    const size_t open = m_Data.find("<<", pos);
    if (open == std::string::npos)
        return;
    const std::string trailer = MatchDictionary(m_Data, open);
    // Recursing before reading /Root and /Info lets this newer section overwrite what the older
    // sections set.
    if (HasKey(trailer, "/Prev"))
        ReadXref(IntegerValue(trailer, "/Prev"), Depth + 1);
    // The newest section's trailer names the catalog; older ones only fill gaps.
    if (HasKey(trailer, "/Root"))
        CatalogNumber = ReferenceValue(trailer, "/Root");
    if (HasKey(trailer, "/Info"))
        InfoNumber = ReferenceValue(trailer, "/Info");
}

std::string TPDFParser::GetObject(int Number) {
    // An unknown number gives empty text, a free entry (offset 0) throws, and an offset past the
    // data gives empty text.
    const auto it = std::find_if(Objects.begin(), Objects.end(),
                                 [&](const TPDFObject& O) { return O.Number == Number; });
    if (it == Objects.end())
        return {};
    if (it->Offset == 0)
        throw EPdfError(Format("Invalid PDF stream: object offset %d not valid !", Number));
    if (it->Offset < 0 || uint64_t(it->Offset) >= m_Data.size())
        return {};
    const size_t start = size_t(it->Offset);
    size_t from = start;
    // Stream data may hold the word endobj: look past it when the length is given.
    const size_t endobj = std::min(m_Data.find("endobj", start), m_Data.size());
    const size_t found = std::string_view(m_Data).substr(start, endobj - start).find("stream");
    const size_t stream = found == std::string_view::npos ? found : start + found;
    if (stream != std::string::npos) {
        const std::string dictionary = m_Data.substr(start, stream - start);
        size_t pos = FindKey(dictionary, "/Length");
        int64_t length = 0;
        // Example: "stream" at 500 with "/Length 1000" starts the "endobj" search at 1500. A
        // /Length given by reference, or one too long for the data, leaves the search at the
        // object's start.
        if (pos != std::string::npos && !IsReference(dictionary, "/Length") &&
            ReadDigits(dictionary, pos = SkipWhite(dictionary, pos), length) &&
            uint64_t(length) < m_Data.size() - stream)
            from = stream + size_t(length);
    }
    size_t end = m_Data.find("endobj", from);
    // The result runs from the offset through "endobj", or to the end of the data if "endobj"
    // never comes.
    end = end == std::string::npos ? m_Data.size() : end + 6;
    return m_Data.substr(start, end - start);
}

void TPDFParser::ReadPages() {
    Pages.clear();
    m_NodesWalked.clear();
    // Uses CatalogNumber from ReadTrailer. The A4 box stands in for pages whose tree gives no box.
    const std::string catalog = GetObject(CatalogNumber);
    WalkPages(ReferenceValue(catalog, "/Pages"), kA4Box, 0);
}

void TPDFParser::WalkPages(int Number, const double* Inherited, int Depth) {
    // m_NodesWalked keeps a node from being walked twice, and the walk stops below depth 256.
    if (Depth > kMaxTreeDepth || !m_NodesWalked.insert(Number).second)
        return;
    const std::string node = GetObject(Number);
    double box[4];
    // A node's own box replaces the inherited one for everything below it, and a page's own box
    // replaces it again for that page.
    const double* own = ReadBox(node, box) ? box : Inherited;
    const std::vector<std::string> kids = Tokens(ArrayValue(node, "/Kids"));
    // Kids are read as "N G R" triples, with each "R" token taking the number two tokens before
    // it. "3 0 R 7 0 R" gives objects 3 and 7, in that order.
    for (size_t i = 2; i < kids.size(); ++i) {
        if (kids[i] != "R")
            continue;
        double number = 0;
        if (!ParseNumber(kids[i - 2], number) || number < 0 || number > INT_MAX)
            continue;
        const std::string kid = GetObject(int(number));
        // A kid whose text contains the name /Pages anywhere, as in "/Type /Pages", is walked as a
        // node; any other kid is a page.
        if (HasKey(kid, "/Pages")) {
            WalkPages(int(number), own, Depth + 1);
        } else {
            TPDFPage page;
            page.Number = int(number);
            double kidBox[4];
            std::copy(own, own + 4, page.MediaBox);
            if (ReadBox(kid, kidBox))
                std::copy(kidBox, kidBox + 4, page.MediaBox);
            Pages.push_back(page);
        }
    }
}

int TPDFParser::GetPageImage(int PageNumber) {
    if (PageNumber < 1 || size_t(PageNumber) > Pages.size())
        throw EPdfError("Parameter not found !");
    const std::string page = GetObject(Pages[size_t(PageNumber - 1)].Number);
    const std::string resources = DictionaryOrReference(page, "/Resources");
    const std::string xobjects = DictionaryOrReference(resources, "/XObject");
    // The first name in the dictionary, then the first whole number after it.
    const size_t name = xobjects.find('/');
    if (name == std::string::npos)
        throw EPdfError("Parameter not found !");
    size_t pos = name + 1;
    // Example: in "<< /Im7 7 0 R >>", "/Im7" is passed over up to the space, so its digit is not
    // read, and 7 is taken from "7 0 R".
    while (pos < xobjects.size() && !IsDelimiter(xobjects[pos]))
        ++pos;
    while (pos < xobjects.size() && !IsDigit(xobjects[pos]))
        ++pos;
    int64_t number = 0;
    if (!ReadDigits(xobjects, pos, number) || number > INT_MAX)
        throw EPdfError("Parameter not found !");
    return int(number);
}

int64_t TPDFParser::StreamLength(const std::string& ObjectText) {
    // A direct length is read in place. A reference leads to an object "N G obj 1234 endobj", and
    // the first number after "obj" is the length.
    if (!IsReference(ObjectText, "/Length"))
        return IntegerValue(ObjectText, "/Length");
    // The referenced object holds the number itself; it is not followed further.
    const std::string object = GetObject(ReferenceValue(ObjectText, "/Length"));
    const size_t obj = object.find("obj");
    size_t pos = obj == std::string::npos ? object.size() : SkipWhite(object, obj + 3);
    int64_t length = 0;
    if (!ReadDigits(object, pos, length))
        throw EPdfError("Parameter not found !");
    return length;
}

void TPDFParser::GetStreamData(const std::string& ObjectText, TStream& Output) {
    const size_t keyword = ObjectText.find("stream");
    if (keyword == std::string::npos)
        throw EPdfError("Stream not found !");
    // The keyword's line end (CR, LF or CRLF) is not part of the data.
    size_t start = keyword + 6;
    if (start < ObjectText.size() && ObjectText[start] == '\r')
        ++start;
    if (start < ObjectText.size() && ObjectText[start] == '\n')
        ++start;
    const int64_t length = StreamLength(ObjectText.substr(0, keyword));
    const int64_t available = int64_t(ObjectText.size() - std::min(start, ObjectText.size()));
    // A length beyond the object's text copies only what is there. Output receives the bytes at
    // its current position.
    const int64_t count = length < 0 ? 0 : (length > available ? available : length);
    if (count > 0)
        Output.WriteBuffer(ObjectText.data() + start, count);
}
