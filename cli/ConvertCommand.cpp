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

int Usage() {
    std::fprintf(stderr, "usage: snapvane-cli convert IN OUT [--page N|--all] "
                         "[--compression NAME] [--quality Q] [--display-gamma]\n");
    return 1;
}

} // namespace

int RunConvertCommand(int Argc, char** Argv) {
    std::string in, out;
    int page = 1;
    bool all = false;
    bool displayGamma = false; // PNG samples as stored unless asked
    std::optional<TTiffCompression> compression;
    std::optional<int> quality;
    for (int i = 1; i < Argc; ++i) {
        const std::string arg = Argv[i];
        const bool hasValue = i + 1 < Argc;
        if (arg == "--all") {
            all = true;
        } else if (arg == "--display-gamma") {
            displayGamma = true;
        } else if (arg == "--page" && hasValue) {
            const auto n = ParseCount(Argv[++i]);
            if (!n || *n < 1)
                return Usage();
            page = *n;
        } else if (arg == "--compression" && hasValue) {
            compression = ParseTiffCompression(Argv[++i]);
            if (!compression) {
                std::fprintf(stderr, "unknown compression: %s\n", Argv[i]);
                return 1;
            }
        } else if (arg == "--quality" && hasValue) {
            quality = ParseCount(Argv[++i]);
            if (!quality || *quality > 100)
                return Usage();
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

    // Frees the page just copied into the target: a single page is written from one
    // copy of its pixels, not two.
    TDibGraphic* written = nullptr;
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
        RegisterProgramFormats();
        SetPngDisplayGamma(displayGamma);
        // Nothing is read when OUT's extension has no class.
        if (GetGraphicClass(out) == nullptr)
            CreateGraphicForFile(out);
        std::unique_ptr<TDibGraphic> source = LoadGraphicFromFile(in, all ? 0 : page);
        auto annotationsOf = [](const TDibGraphic& G) {
            auto* tiff = dynamic_cast<const TTiffGraphic*>(&G);
            return tiff ? tiff->CustomTags[0].Value : std::string();
        };
        if (all && source->FrameCount() > 1) {
            source->FreeImage(); // the copy of page 1; the frames hold every page
            for (int i = 1; i <= source->FrameCount(); ++i) {
                written = source->GetFrame(i);
                if (i == 1)
                    SaveGraphicToFile(*written, out, annotationsOf(*written), beforeSave);
                else
                    AppendGraphicToFile(*written, out, annotationsOf(*written), beforeSave);
            }
        } else {
            // The pixels move into the writer: no second copy to free.
            const std::string annotations = annotationsOf(*source);
            SaveGraphicToFile(std::move(source), out, annotations, beforeSave);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
