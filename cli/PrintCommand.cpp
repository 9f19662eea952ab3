/*
 * Implements the print subcommand. FILE must come first, followed by option-value pairs for the
 * page, the printer, the size mode, sizes and margins in inches, and the title. Only after every
 * option has parsed does it create an offscreen QGuiApplication, load the page through the format
 * registry, and select the named printer if there is one. It then hands the graphic to
 * TDibGraphicPrinter with those settings. A bad value names the option and the value, and anything
 * thrown later is printed with exit code 1.
 */
#include "cli/PrintCommand.h"

#include "capture/DibGraphicPrinter.h"
#include "cli/ImageCommandSupport.h"
#include "imaging/DibGraphic.h"
#include "imaging/formats/GraphicRegistry.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: snapvane-cli print FILE [--page N] [--printer NAME]\n"
        "  [--mode original|full-page|width|height|width-height|stretch]\n"
        "  [--width INCHES] [--height INCHES] [--left-margin INCHES] [--top-margin INCHES]\n"
        "  [--title TEXT]\n");
    return 1;
}

// Exact, case-sensitive match against the six mode names. Anything else gives nothing, so the
// caller can report the value.
std::optional<TPrintSizeMode> ParseMode(const std::string& Text) {
    static const struct {
        const char* Name;
        TPrintSizeMode Mode;
    } kModes[] = {{"original", smOriginalSize},
                  {"full-page", smFullPage},
                  {"width", smSpecificWidth},
                  {"height", smSpecificHeight},
                  {"width-height", smSpecificWidthAndHeight},
                  {"stretch", smStretchToPage}};
    for (const auto& m : kModes)
        if (Text == m.Name)
            return m.Mode;
    return std::nullopt;
}

// Inches: a finite number, above zero for a size, zero or more for a margin.
std::optional<double> ParseInches(const std::string& Text, bool AllowZero) {
    // strtod must consume the whole text. "2in" stops at 'i' and is refused, "inf" and "nan" parse
    // but fail isfinite, and "0" passes only when AllowZero is set.
    char* end = nullptr;
    const double v = std::strtod(Text.c_str(), &end);
    if (Text.empty() || *end != '\0' || !std::isfinite(v) || v < 0 || (v == 0 && !AllowZero))
        return std::nullopt;
    return v;
}

} // namespace

int RunPrintCommand(int Argc, char** Argv) {
    if (Argc < 2)
        return Usage();
    const std::string file = Argv[1];
    int page = 1;
    std::string printerName, title;
    TPrintSizeMode mode = smFullPage;
    double width = 5.0, height = 5.0, left = 0.0, top = 0.0;
    // Every option takes a value, so options are read in pairs starting at Argv[2]. An option left
    // without a value gives the usage text, as does an unknown one.
    for (int i = 2; i < Argc; ++i) {
        const std::string option = Argv[i];
        if (i + 1 >= Argc)
            return Usage();
        const std::string value = Argv[++i];
        // Reports the value and option just read, for example "'x' is not a valid value for
        // --width", and returns 1.
        auto bad = [&] {
            std::fprintf(stderr, "'%s' is not a valid value for %s\n", value.c_str(),
                         option.c_str());
            return 1;
        };
        if (option == "--page") {
            const std::optional<int> n = ParseCount(value);
            if (!n || *n < 1)
                return bad();
            page = *n;
        } else if (option == "--printer") {
            printerName = value;
        } else if (option == "--mode") {
            const std::optional<TPrintSizeMode> m = ParseMode(value);
            if (!m)
                return bad();
            mode = *m;
        } else if (option == "--width" || option == "--height") {
            const std::optional<double> v = ParseInches(value, false);
            if (!v)
                return bad();
            (option == "--width" ? width : height) = *v;
        } else if (option == "--left-margin" || option == "--top-margin") {
            const std::optional<double> v = ParseInches(value, true);
            if (!v)
                return bad();
            (option == "--left-margin" ? left : top) = *v;
        } else if (option == "--title") {
            title = value;
        } else {
            return Usage();
        }
    }

    // The printing framework needs a GUI application, but no display: the offscreen
    // platform serves.
    char name[] = "snapvane-cli", platformOption[] = "-platform", platform[] = "offscreen";
    // argv ends with a null after the three words counted by argc. Qt needs argc and argv to stay
    // valid while the application lives, which these earlier locals do.
    char* argv[] = {name, platformOption, platform, nullptr};
    int argc = 3;
    QGuiApplication app(argc, argv);
    try {
        RegisterProgramFormats();
        // The graphic is loaded before any printer is selected, so an unreadable file fails before
        // the printer is touched.
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(file, page);
        if (!printerName.empty())
            SelectPrinter(QString::fromStdString(printerName));
        // The sizes and margins are assigned whatever the mode, so the 5-inch defaults reach the
        // printer even when no size option was given.
        TDibGraphicPrinter printer;
        printer.SetMode(mode);
        printer.Width = width;
        printer.Height = height;
        printer.LeftMargin = left;
        printer.TopMargin = top;
        printer.Title = title;
        printer.Print(*graphic);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
