#include "cli/InfoCommand.h"

#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"

#include <cstdio>
#include <exception>

int RunInfoCommand(int Argc, char** Argv) {
    if (Argc != 2) {
        std::fprintf(stderr, "usage: snapvane-cli info FILE\n");
        return 1;
    }
    const std::string file = Argv[1];
    try {
        RegisterProgramFormats();
        const int pages = GetFileImageCount(file);
        std::unique_ptr<TDibGraphic> graphic = LoadGraphicFromFile(file, 1);
        std::printf("class: %s\n", graphic->ClassName().c_str());
        std::printf("width: %d\n", graphic->Width());
        std::printf("height: %d\n", graphic->Height());
        std::printf("format: %s\n", ImageFormatDescription(graphic->ImageFormat()).c_str());
        std::printf("xdpi: %d\n", graphic->XDpi());
        std::printf("ydpi: %d\n", graphic->YDpi());
        std::printf("pages: %d\n", pages);
        std::printf("palette entries: %d\n",
                    HasPalette(graphic->ImageFormat()) ? graphic->LogPalette.palNumEntries : 0);
        if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get())) {
            std::printf("compression: %s\n", TiffCompressionText(tiff->Compression()).c_str());
            if (!tiff->CustomTags[0].Value.empty())
                std::printf("annotations: %s\n", tiff->CustomTags[0].Value.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
