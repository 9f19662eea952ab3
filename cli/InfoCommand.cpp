/*
 * Implements the info subcommand. It takes one file, or "-" with --format, and counts the pages
 * with an instance of the format's class. It then loads the first page from the same stream and
 * prints the graphic's properties as key: value lines, adding compression and annotations for
 * TIFF.
 */
#include "cli/InfoCommand.h"

#include "cli/ImageCommandSupport.h"

#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"

#include <cstdio>
#include <exception>

int RunInfoCommand(int Argc, char** Argv) {
    std::string file, format;
    bool usable = true;
    // Parsing stops at the first argument that fits no rule. "-" is accepted as FILE even though
    // it starts with a dash.
    for (int i = 1; i < Argc && usable; ++i) {
        const std::string arg = Argv[i];
        if (arg == "--format" && i + 1 < Argc)
            format = Argv[++i];
        else if (file.empty() && (arg == "-" || arg.rfind("--", 0) != 0))
            file = arg;
        else
            usable = false;
    }
    // --format is allowed only with "-", matching FormatNameFor, which ignores it for named files.
    if (!usable || file.empty() || (!format.empty() && file != "-")) {
        std::fprintf(stderr, "usage: snapvane-cli info FILE\n"
                             "       snapvane-cli info - --format EXT  (standard input)\n");
        return 1;
    }
    try {
        RegisterProgramFormats();
        const std::string formatName = FormatNameFor(file, format);
        int pages = 1;
        std::unique_ptr<TDibGraphic> graphic;
        if (GetGraphicClass(formatName) == nullptr) {
            graphic = CreateGraphicForFile(formatName); // raises: nothing serves it
        } else {
            // Opened once, so that standard input and pipes are read only once.
            std::unique_ptr<TStream> input = OpenInput(file);
            // A separate instance counts the pages. The stream is then rewound so that the load
            // reads from the start instead of from wherever counting left off.
            pages = CreateGraphicForFile(formatName)->GetImageCount(*input);
            input->SetPosition(0);
            graphic = LoadGraphicFromStream(*input, formatName, 1);
        }
        std::printf("class: %s\n", graphic->ClassName().c_str());
        std::printf("width: %d\n", graphic->Width());
        std::printf("height: %d\n", graphic->Height());
        std::printf("format: %s\n", ImageFormatDescription(graphic->ImageFormat()).c_str());
        std::printf("xdpi: %d\n", graphic->XDpi());
        std::printf("ydpi: %d\n", graphic->YDpi());
        std::printf("pages: %d\n", pages);
        // Formats without a palette print 0, whatever LogPalette holds.
        std::printf("palette entries: %d\n",
                    HasPalette(graphic->ImageFormat()) ? graphic->LogPalette.palNumEntries : 0);
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get())) {
            std::printf("compression: %s\n", TiffCompressionText(tiff->Compression()).c_str());
            // The annotations line appears only when the first custom tag has text.
            if (!tiff->CustomTags[0].Value.empty())
                std::printf("annotations: %s\n", tiff->CustomTags[0].Value.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
