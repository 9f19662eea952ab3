/*
 * Reads one page of an image file and then prints its annotation string, lists its marks one line
 * each, writes a TIFF copy carrying a new string, or draws the marks into the pixels.
 * RunAnnotationsCommand parses every argument before it starts an offscreen QApplication,
 * registers the formats and loads the page. The string is taken from the first custom tag only
 * when the page loads as a TTiffGraphic; otherwise it stays empty. Listing loads that string into
 * a TAnnotationsEditor, and MarkLine turns each mark into text through ColorText and Quoted.
 */
#include "cli/AnnotationsCommand.h"

#include "cli/ImageCommandSupport.h"
#include "imaging/Exceptions.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "viewer/annotations/AnnotationsEditor.h"
#include "viewer/annotations/AnnotationsModule.h"
#include "viewer/annotations/AnnotationsPropertyDialog.h"
#include "viewer/annotations/GenericMark.h"
#include "viewer/annotations/ImageMark.h"
#include "viewer/annotations/LineMark.h"
#include "viewer/annotations/RectangleMark.h"
#include "viewer/annotations/StickNoteMark.h"
#include "viewer/annotations/TextMark.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: snapvane-cli annotations IN [--page N] "
                         "[--raw | --set STRING OUT | --burn OUT]\n");
    return 1;
}

// A color with any bit set in its top byte prints as system(N), where N is its low byte. Otherwise
// its low 24 bits print as six hex digits, so 0x00FF8000 gives "#ff8000".
std::string ColorText(TColor Color) {
    char text[32];
    if (Color & 0xFF000000u)
        std::snprintf(text, sizeof text, "system(%u)", Color & 0xFFu);
    else
        std::snprintf(text, sizeof text, "#%06x", Color & 0xFFFFFFu);
    return text;
}

// In double quotes, with backslash escapes for quotes, backslashes and control bytes.
std::string Quoted(const std::string& Text) {
    std::string out = "\"";
    for (const unsigned char c : Text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string MarkLine(const TGenericMark& Mark) {
    // The name is looked up by Mark.Kind(), so the order of this table decides each kind's word;
    // kind 0 gives an empty name.
    static const char* const kNames[] = {"", "note", "rectangle", "line", "text", "image"};
    const TRect& r = Mark.MarkRect();
    std::string line = std::string(kNames[Mark.Kind()]) + " " + std::to_string(r.Left) + " " +
                       std::to_string(r.Top) + " " + std::to_string(r.Right) + " " +
                       std::to_string(r.Bottom) + " color " + ColorText(Mark.MarkColor());
    if (!Mark.MarkVisible())
        line += " hidden";
    auto textPart = [](const TFont& Font, const std::string& Text) {
        return " font " + Quoted(TAnnotationsPropertyDialog::FontDescription(Font)) + " " +
               ColorText(Font.Color) + " text " + Quoted(Text);
    };
    // The first cast that matches decides the extra fields. Notes and text marks both add the font
    // description, the font color and the quoted text.
    if (const auto* note = dynamic_cast<const TStickNoteMark*>(&Mark)) {
        line += textPart(note->Font(), note->Text());
    } else if (const auto* text = dynamic_cast<const TTextMark*>(&Mark)) {
        line += textPart(text->Font(), text->Text());
    } else if (const auto* rect = dynamic_cast<const TRectangleMark*>(&Mark)) {
        line += " pen " + std::to_string(rect->PenWidth()) +
                (rect->Filled() ? " filled" : " outlined") +
                (rect->Highlight() ? " highlight" : "");
    } else if (const auto* l = dynamic_cast<const TLineMark*>(&Mark)) {
        line += " pen " + std::to_string(l->PenWidth()) + " direction " +
                std::to_string(l->LineDirection());
    } else if (const auto* image = dynamic_cast<const TImageMark*>(&Mark)) {
        // The bitmap is made only when there is a picture, and only its size is printed, for
        // example " picture 64x48".
        const TMarkBitmap bitmap = image->HasPicture() ? image->CreateBitmap() : TMarkBitmap{};
        line += image->HasPicture() ? " picture " + std::to_string(bitmap.Image.width()) + "x" +
                                          std::to_string(bitmap.Image.height())
                                    : std::string(" picture none");
        if (image->Transparent())
            line += " transparent";
    }
    return line;
}

bool IsTiffName(const std::string& Name) {
    const auto dot = Name.rfind('.');
    if (dot == std::string::npos)
        return false;
    // The extension starts at the last dot and is lowercased. So "scan.TIFF" counts, while
    // "scan.tif.bak" and a name with no dot do not.
    std::string ext = Name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tif" || ext == ".tiff";
}

} // namespace

int RunAnnotationsCommand(int Argc, char** Argv) {
    if (Argc < 2)
        return Usage();
    const std::string in = Argv[1];
    int page = 1;
    enum { kList, kRaw, kSet, kBurn } action = kList;
    std::string value, out;
    // Only one of --raw, --set and --burn is allowed, because each needs action to still be kList.
    // --page may repeat, and the last one wins. A missing value or an unknown word prints the
    // usage and gives exit code 1.
    for (int i = 2; i < Argc; ++i) {
        const std::string arg = Argv[i];
        if (arg == "--page" && i + 1 < Argc) {
            const std::optional<int> n = ParseCount(Argv[++i]);
            if (!n || *n < 1)
                return Usage();
            page = *n;
        } else if (arg == "--raw" && action == kList) {
            action = kRaw;
        } else if (arg == "--set" && action == kList && i + 2 < Argc) {
            action = kSet;
            value = Argv[++i];
            out = Argv[++i];
        } else if (arg == "--burn" && action == kList && i + 1 < Argc) {
            action = kBurn;
            out = Argv[++i];
        } else {
            return Usage();
        }
    }

    // Marks are widgets and texts need fonts: an application without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt is given only the program name, so it sees none of the command's own words. The setenv
    // above passes 0 as its last argument, which keeps a QT_QPA_PLATFORM that is already set.
    int qtArgc = 1;
    char* qtArgv[] = {Argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    try {
        RegisterProgramFormats();
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(in, page);
        std::string annotations;
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get()))
            annotations = tiff->CustomTags[0].Value;

        switch (action) {
        case kRaw:
            std::fwrite(annotations.data(), 1, annotations.size(), stdout);
            return 0;
        case kList: {
            TAnnotationsEditor editor;
            // The editor covers the whole image at zoom 100 before the string is loaded.
            editor.SetDisplayRect({0, 0, graphic->Width(), graphic->Height()});
            editor.SetZoom(100);
            try {
                editor.LoadFromString(annotations);
            } catch (const std::exception& e) {
                for (int i = 0; i < editor.Count(); ++i)
                    std::printf("%s\n", MarkLine(*editor.Marks(i)).c_str());
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
            for (int i = 0; i < editor.Count(); ++i)
                std::printf("%s\n", MarkLine(*editor.Marks(i)).c_str());
            return 0;
        }
        case kSet: {
            // The output name is checked first. STRING is then loaded into a throwaway editor, so
            // a string that does not parse throws before SaveGraphicToFile writes anything.
            if (!IsTiffName(out))
                throw ELumivorError("Annotations are kept only in TIFF files");
            TAnnotationsEditor check;
            check.LoadFromString(value);
            SaveGraphicToFile(*graphic, out, value);
            return 0;
        }
        case kBurn:
            // The marks are drawn into the loaded image, and the file is saved without passing any
            // annotation string.
            BurnAnnotations(*graphic, annotations);
            SaveGraphicToFile(*graphic, out);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // This is reached only if action holds none of the switch's values, which the argument loop
    // never leaves.
    return 1;
}
