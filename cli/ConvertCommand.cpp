/*
 * Implements the convert subcommand: it parses IN, OUT, the page choice and the writer settings,
 * loads the source through the format registry, and writes it out. A single page is saved once.
 * With --all and more than one frame, the first frame is saved and every later frame is appended.
 * A "-" on either side takes its format from --format through FormatNameFor. Output for "-" is
 * built in a TMemoryStream and copied to standard output only after every page is written. The
 * beforeSave hook frees pixels already handed to the writer and applies --compression and
 * --quality to TIFF and JPEG targets.
 */
#include "cli/ConvertCommand.h"

#include "cli/ImageCommandSupport.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace {

// Prints the usage text and returns exit code 1, so each parse failure can simply return Usage().
int Usage() {
    std::fprintf(stderr,
                 "usage: snapvane-cli convert IN OUT [--page N|--all] [--compression NAME] "
                 "[--quality Q] [--format EXT] [--display-gamma]\n"
                 "  IN or OUT \"-\" is standard input or output; --format EXT (png, tif, ...)\n"
                 "  names the format of every \"-\" and is required with one. Named files\n"
                 "  take their format from their extension.\n");
    return 1;
}

} // namespace

int RunConvertCommand(int Argc, char** Argv) {
    std::string in, out, format;
    bool formatGiven = false;
    int page = 1;
    bool all = false;
    bool displayGamma = false; // PNG samples as stored unless asked
    std::optional<TTiffCompression> compression;
    std::optional<int> quality;
    // An option that takes a value matches only when another argument follows it. Otherwise it
    // falls through to the "--" test and yields the usage text. Bare words fill IN, then OUT, and
    // a third is an error; "-" counts as a bare word because it does not start with "--".
    for (int i = 1; i < Argc; ++i) {
        const std::string arg = Argv[i];
        const bool hasValue = i + 1 < Argc;
        if (arg == "--all") {
            all = true;
        } else if (arg == "--display-gamma") {
            displayGamma = true;
        } else if (arg == "--page" && hasValue) {
            // ParseCount accepts only digits, so "0" passes it and has to be refused here, because
            // pages count from 1.
            const auto n = ParseCount(Argv[++i]);
            if (!n || *n < 1)
                return Usage();
            page = *n;
        } else if (arg == "--compression" && hasValue) {
            // An unknown compression is reported by name rather than with the usage text.
            compression = ParseTiffCompression(Argv[++i]);
            if (!compression) {
                std::fprintf(stderr, "unknown compression: %s\n", Argv[i]);
                return 1;
            }
        } else if (arg == "--quality" && hasValue) {
            // ParseCount already refuses signs and non-digits, so only the upper bound is checked
            // and 0 to 100 passes.
            quality = ParseCount(Argv[++i]);
            if (!quality || *quality > 100)
                return Usage();
        } else if (arg == "--format" && hasValue) {
            format = Argv[++i];
            formatGiven = true;
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else if (in.empty()) {
            in = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return Usage();
        }
    }
    if (in.empty() || out.empty())
        return Usage();
    // FormatNameFor ignores the format for a named file, so --format with two named files would do
    // nothing and is refused instead.
    if (formatGiven && in != "-" && out != "-") {
        std::fprintf(stderr, "--format names the format of \"-\"; IN and OUT are files\n");
        return 1;
    }

    // Frees the page just copied into the target: a single page is written from one
    // copy of its pixels, not two.
    TDibGraphic* written = nullptr;
    // Runs before each save or append with the writer's target object. The casts decide which
    // settings apply, and a setting that was not given leaves the target's value unchanged.
    const TBeforeSaveEvent beforeSave = [&](TDibGraphic& Target) {
        if (written != nullptr)
            written->FreeImage();
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(&Target)) {
            if (compression)
                tiff->SetCompression(*compression);
            if (quality)
                tiff->JpegQuality = uint8_t(*quality);
        } else if (auto* jpeg = dynamic_cast<TJpegGraphic*>(&Target)) {
            if (quality)
                jpeg->Quality = uint8_t(*quality);
        }
    };
    try {
        // The registry is filled and the PNG gamma mode set before any class is looked up or any
        // input is read.
        RegisterProgramFormats();
        SetPngDisplayGamma(displayGamma);
        // Example: "convert - out.tif --format png" gives inName "-.png" and outName "out.tif".
        const std::string inName = FormatNameFor(in, format);
        const std::string outName = FormatNameFor(out, format);
        // Nothing is read when OUT's extension has no class.
        if (GetGraphicClass(outName) == nullptr)
            CreateGraphicForFile(outName);
        std::unique_ptr<TDibGraphic> source;
        {
            std::unique_ptr<TStream> input = OpenInput(in);
            // With --all, page 0 is passed, and the loop below relies on the frames then holding
            // every page; otherwise only the page numbered page is loaded.
            source = LoadGraphicFromStream(*input, inName, all ? 0 : page);
        }
        // The annotations are the text of a TIFF source's first custom tag, passed on to the
        // writer. Any other source gives an empty string.
        auto annotationsOf = [](const TDibGraphic& G) {
            auto* tiff = dynamic_cast<const TTiffGraphic*>(&G);
            return tiff ? tiff->CustomTags[0].Value : std::string();
        };
        // Standard output cannot seek: the image is made in memory and then copied out.
        TMemoryStream standardOutput;
        // Under --all, a source with a single frame takes the else branch and is written once,
        // like a single page.
        if (all && source->FrameCount() > 1) {
            source->FreeImage(); // the copy of page 1; the frames hold every page
            // Frames number from 1 to FrameCount. With three frames there is one save, which
            // creates the output, and two appends, either to the memory stream for "-" or to the
            // file.
            for (int i = 1; i <= source->FrameCount(); ++i) {
                // written is set before the save so that beforeSave frees this frame's pixels, and
                // not an earlier frame's.
                written = source->GetFrame(i);
                const std::string annotations = annotationsOf(*written);
                if (out == "-" && i == 1)
                    SaveGraphicToStream(*written, standardOutput, outName, annotations, beforeSave);
                else if (out == "-")
                    AppendGraphicToStream(*written, standardOutput, outName, annotations,
                                          beforeSave);
                else if (i == 1)
                    SaveGraphicToFile(*written, out, annotations, beforeSave);
                else
                    AppendGraphicToFile(*written, out, annotations, beforeSave);
            }
        } else {
            // The pixels move into the writer: no second copy to free.
            const std::string annotations = annotationsOf(*source);
            // source is moved into the writer and must not be used after this call.
            if (out == "-")
                SaveGraphicToStream(std::move(source), standardOutput, outName, annotations,
                                    beforeSave);
            else
                SaveGraphicToFile(std::move(source), out, annotations, beforeSave);
        }
        // Nothing reaches standard output until every page is in memory, so a failure part-way
        // leaves standard output empty.
        if (out == "-")
            WriteStandardOutput(standardOutput);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
