/*
 * Applies one image transform named on the command line to a file and saves the result.
 * RunApplyCommand splits the words after OPERATION into positional Values and --options, sizing
 * each option by OptionArity. MakeTransform then checks these against the operation and returns a
 * configured TImageTransform. Only after that are the formats registered, the input loaded, and
 * the transform applied into a fresh TDibGraphic that is saved to OUT. Argument errors print a
 * message and give exit code 1 before any file is read.
 */
#include "cli/ApplyCommand.h"

#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/transforms/ResizeFilters.h"
#include "imaging/transforms/Transforms.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: snapvane-cli apply IN OUT OPERATION [ARGS] [--display-gamma]\n"
        "operations: rotate ANGLE [--background RRGGBB] | flip-horizontal | flip-vertical |\n"
        "  crop L T R B [--coordinates] | resize W H [--filter NAME] [--format FORMAT] |\n"
        "  sharpen [FACTOR] | smooth [FACTOR] | edge | emboss |\n"
        "  convolve A1 A2 A3 B1 B2 B3 C1 C2 C3 DIVISOR | antialias [W H] | negative |\n"
        "  brightness PERCENT | contrast [FACTOR] [--decrease] | gamma GAMMA |\n"
        "  grey [--weights R G B] [--format FORMAT] | format FORMAT [--dither] [--quantize]\n");
    return 1;
}

// The whole text must be a number: "1.5" gives 1.5, while "1.5x" and an empty text give nothing.
std::optional<double> ParseNumber(const std::string& Text) {
    char* end = nullptr;
    const double v = std::strtod(Text.c_str(), &end);
    if (Text.empty() || *end != '\0')
        return std::nullopt;
    return v;
}

// This parses base 10 only, and the whole text must parse. So "12" gives 12, but "0x10" gives
// nothing because parsing stops at the x.
std::optional<int> ParseInt(const std::string& Text) {
    char* end = nullptr;
    const long v = std::strtol(Text.c_str(), &end, 10);
    if (Text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return int(v);
}

// The match ignores case, and the table position becomes the TImageFormat value, so "IFGRAY256"
// gives TImageFormat(2).
std::optional<TImageFormat> ParseFormat(const std::string& Text) {
    static const char* const kNames[] = {"ifBlackWhite", "ifGray16",   "ifGray256",
                                         "ifColor16",    "ifColor256", "ifTrueColor"};
    for (int i = 0; i < 6; ++i)
        if (strcasecmp(Text.c_str(), kNames[i]) == 0)
            return TImageFormat(i);
    return std::nullopt;
}

// The words after OPERATION: positional values and --options, some with one value.
struct TArgs {
    std::vector<std::string> Values;
    std::vector<std::pair<std::string, std::vector<std::string>>> Options;

    // Returns the values of the first option with this name, so a repeated option keeps its first
    // occurrence. A flag with no values still yields a pointer to an empty vector, which callers
    // use as a presence test.
    const std::vector<std::string>* Option(const char* Name) const {
        for (const auto& o : Options)
            if (o.first == Name)
                return &o.second;
        return nullptr;
    }
};

// Options and how many values each takes.
int OptionArity(const std::string& Name) {
    if (Name == "--background" || Name == "--filter" || Name == "--format")
        return 1;
    if (Name == "--weights")
        return 3;
    if (Name == "--coordinates" || Name == "--decrease" || Name == "--dither" ||
        Name == "--quantize" || Name == "--display-gamma")
        return 0;
    // -1 marks every other word as unknown, and RunApplyCommand rejects it. Known options are
    // accepted after any operation, even one that ignores them.
    return -1;
}

// Builds the transform; nullptr after printing what is wrong.
std::unique_ptr<TImageTransform> MakeTransform(const std::string& Op, const TArgs& A) {
    const auto& v = A.Values;
    auto bad = [&](const char* What) -> std::unique_ptr<TImageTransform> {
        std::fprintf(stderr, "%s: %s\n", Op.c_str(), What);
        return nullptr;
    };
    // This succeeds only when there are exactly Count values and every one parses as an int; they
    // are appended to Out in order.
    auto ints = [&](size_t Count, std::vector<int>& Out) {
        if (v.size() != Count)
            return false;
        for (const auto& s : v) {
            const auto n = ParseInt(s);
            if (!n)
                return false;
            Out.push_back(*n);
        }
        return true;
    };
    // A missing --format counts as success and leaves Out empty; a present but unknown name fails.
    auto format = [&](std::optional<TImageFormat>& Out) {
        if (const auto* f = A.Option("--format")) {
            Out = ParseFormat((*f)[0]);
            return bool(Out);
        }
        return true;
    };
    std::vector<int> n;

    if (Op == "rotate") {
        auto t = std::make_unique<TRotateTransform>();
        // There must be exactly one value, and it must be a number; fractions are allowed, as in
        // "12.5".
        const auto angle = v.size() == 1 ? ParseNumber(v[0]) : std::nullopt;
        if (!angle)
            return bad("needs ANGLE in degrees");
        t->Angle = *angle;
        if (const auto* bg = A.Option("--background")) {
            char* end = nullptr;
            // The colour is read as plain hex, up to 0xFFFFFF. "ff8000" is stored as TColor
            // 0xFF8000, while "#ff8000" fails because parsing stops at the #.
            const unsigned long c = std::strtoul((*bg)[0].c_str(), &end, 16);
            if ((*bg)[0].empty() || *end != '\0' || c > 0xFFFFFF)
                return bad("--background takes RRGGBB in hexadecimal");
            t->BackgroundColor = TColor(c);
        }
        return t;
    }
    if (Op == "flip-horizontal" || Op == "flip-vertical") {
        if (!v.empty())
            return bad("takes no values");
        if (Op == "flip-horizontal")
            return std::make_unique<TFlipHorizontalTransform>();
        return std::make_unique<TFlipVerticalTransform>();
    }
    if (Op == "crop") {
        if (!ints(4, n))
            return bad("needs LEFT TOP RIGHT BOTTOM");
        auto t = std::make_unique<TCropTransform>();
        t->Left = n[0], t->Top = n[1], t->Right = n[2], t->Bottom = n[3];
        t->CropMode = A.Option("--coordinates") ? 1 : 0;
        return t;
    }
    if (Op == "resize") {
        if (!ints(2, n))
            return bad("needs WIDTH HEIGHT");
        auto t = std::make_unique<TResizeTransform>();
        t->Width = n[0], t->Height = n[1];
        if (const auto* f = A.Option("--filter")) {
            // A negative index means an unknown filter name. A known name also turns interpolation
            // on.
            const int index = ResizeFilterIndex((*f)[0].c_str());
            if (index < 0)
                return bad(
                    "--filter is one of Triangle, Hermite, Bell, B-Spline, Lanczos3, Mitchell");
            t->Interpolated = true;
            t->Filter = uint8_t(index);
        }
        // Without --format the transform keeps its own destination format; with it,
        // OverrideDestFormat is set as well.
        std::optional<TImageFormat> f;
        if (!format(f))
            return bad("unknown --format");
        if (f) {
            t->OverrideDestFormat = true;
            t->DestFormat = *f;
        }
        return t;
    }
    if (Op == "sharpen" || Op == "smooth") {
        // With no value the transform keeps its default factor. One value must be an int; its
        // range is left to SetFactor.
        if (v.size() > 1 || (v.size() == 1 && !ints(1, n)))
            return bad("takes an optional FACTOR 0..100");
        if (Op == "sharpen") {
            auto t = std::make_unique<TSharpenTransform>();
            if (!n.empty())
                t->SetFactor(n[0]);
            return t;
        }
        auto t = std::make_unique<TSmoothTransform>();
        if (!n.empty())
            t->SetFactor(n[0]);
        return t;
    }
    if (Op == "edge" || Op == "emboss") {
        if (!v.empty())
            return bad("takes no values");
        if (Op == "edge")
            return std::make_unique<TEdgeTransform>();
        return std::make_unique<TEmbossTransform>();
    }
    if (Op == "convolve") {
        if (!ints(10, n))
            return bad("needs nine coefficients and DIVISOR, each -128..127");
        // Each of the ten numbers must fit int8_t, because that is how they are stored. For
        // example, 128 is rejected instead of wrapping to -128.
        for (int k : n)
            if (k < -128 || k > 127)
                return bad("needs nine coefficients and DIVISOR, each -128..127");
        auto t = std::make_unique<TConvolutionTransform>();
        // The command line's order maps onto A1 to C3 row by row, with DIVISOR last.
        int8_t* fields[] = {&t->A1, &t->A2, &t->A3, &t->B1, &t->B2,
                            &t->B3, &t->C1, &t->C2, &t->C3, &t->Divisor};
        for (int i = 0; i < 10; ++i)
            *fields[i] = int8_t(n[size_t(i)]);
        return t;
    }
    if (Op == "antialias") {
        // Accepts either no values or exactly two, which replace the default Width and Height.
        if (!v.empty() && !ints(2, n))
            return bad("takes an optional WIDTH HEIGHT");
        auto t = std::make_unique<TAntiAliasTransform>();
        if (!n.empty())
            t->Width = n[0], t->Height = n[1];
        return t;
    }
    if (Op == "negative") {
        if (!v.empty())
            return bad("takes no values");
        return std::make_unique<TNegativeTransform>();
    }
    if (Op == "brightness") {
        const auto p = v.size() == 1 ? ParseNumber(v[0]) : std::nullopt;
        if (!p)
            return bad("needs PERCENT");
        auto t = std::make_unique<TBrightnessTransform>();
        t->SetPercent(*p);
        return t;
    }
    if (Op == "contrast") {
        if (v.size() > 1 || (v.size() == 1 && !ints(1, n)))
            return bad("takes an optional FACTOR");
        auto t = std::make_unique<TContrastTransform>();
        if (!n.empty())
            t->Factor = n[0];
        // The contrast is increased unless --decrease is given, whether or not a FACTOR is set.
        t->Increase = A.Option("--decrease") == nullptr;
        return t;
    }
    if (Op == "gamma") {
        const auto g = v.size() == 1 ? ParseNumber(v[0]) : std::nullopt;
        if (!g)
            return bad("needs GAMMA");
        auto t = std::make_unique<TGammaTransform>();
        t->SetGamma(*g);
        return t;
    }
    // Both spellings of the operation name are accepted.
    if (Op == "grey" || Op == "gray") {
        if (!v.empty())
            return bad("takes only options");
        auto t = std::make_unique<TConvertToGrayTransform>();
        if (const auto* w = A.Option("--weights")) {
            // --weights always carries three words, because OptionArity gives it three.
            const auto r = ParseNumber((*w)[0]), g = ParseNumber((*w)[1]), b = ParseNumber((*w)[2]);
            if (!r || !g || !b)
                return bad("--weights takes three numbers");
            t->RedFactor = *r, t->GreenFactor = *g, t->BlueFactor = *b;
        }
        std::optional<TImageFormat> f;
        if (!format(f))
            return bad("unknown --format");
        if (f)
            t->GrayFormat = *f;
        return t;
    }
    if (Op == "format") {
        const auto f = v.size() == 1 ? ParseFormat(v[0]) : std::nullopt;
        if (!f)
            return bad("needs FORMAT (ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, "
                       "ifTrueColor)");
        auto t = std::make_unique<TImageFormatTransform>();
        t->TargetFormat = *f;
        t->Dither = A.Option("--dither") != nullptr;
        t->Quantize = A.Option("--quantize") != nullptr;
        return t;
    }
    std::fprintf(stderr, "unknown operation: %s\n", Op.c_str());
    return nullptr;
}

} // namespace

int RunApplyCommand(int Argc, char** Argv) {
    if (Argc < 4)
        return Usage();
    const std::string in = Argv[1], out = Argv[2], op = Argv[3];
    TArgs args;
    for (int i = 4; i < Argc; ++i) {
        const std::string word = Argv[i];
        // Options start with "--"; a single "-" starts a negative number.
        if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
            const int arity = OptionArity(word);
            // The check fails when fewer words remain than the option needs. For example, with
            // Argc 6 and --format at i 5, it needs 1 but 0 remain.
            if (arity < 0 || arity > Argc - 1 - i) {
                std::fprintf(stderr, "unknown option or missing value: %s\n", word.c_str());
                return 1;
            }
            // The next arity words become the option's values even if they begin with "--", and i
            // then skips past them.
            std::vector<std::string> values(Argv + i + 1, Argv + i + 1 + arity);
            args.Options.emplace_back(word, std::move(values));
            i += arity;
        } else {
            args.Values.push_back(word);
        }
    }
    // The transform is built before any file is touched, so a bad argument never reads IN.
    const auto transform = MakeTransform(op, args);
    if (!transform)
        return 1;
    try {
        RegisterProgramFormats();
        // --display-gamma is read here; like every option, it may stand anywhere after OPERATION.
        SetPngDisplayGamma(args.Option("--display-gamma") != nullptr);
        // Nothing is read when OUT's extension has no class.
        if (GetGraphicClass(out) == nullptr)
            CreateGraphicForFile(out);
        std::unique_ptr<TDibGraphic> image = LoadGraphicFromFile(in);
        auto result = std::make_unique<TDibGraphic>();
        transform->ApplyOnDest(*image, *result);
        // The input image is freed before the result is saved, so only the result is held during
        // the save.
        image.reset();
        SaveGraphicToFile(std::move(result), out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
