/*
 * Adds one page of an input image as a further page of an existing file. The first free word is
 * the target, the second is the input, and --page N may appear anywhere. A third free word or a
 * bad page count clears the target so that the usage message is shown. When the page loads as a
 * TTiffGraphic, its first custom tag's string is carried along; otherwise an empty string is
 * passed.
 */
#include "cli/AppendCommand.h"

#include "cli/ImageCommandSupport.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"

#include <cstdio>
#include <exception>
#include <string>

int RunAppendCommand(int Argc, char** Argv) {
    std::string target, in;
    int page = 1;
    for (int i = 1; i < Argc; ++i) {
        const std::string arg = Argv[i];
        if (arg == "--page" && i + 1 < Argc) {
            const auto n = ParseCount(Argv[++i]);
            if (!n || *n < 1) {
                target.clear();
                break;
            }
            page = *n;
        } else if (target.empty()) {
            target = arg;
        } else if (in.empty()) {
            in = arg;
        } else {
            target.clear();
            break;
        }
    }
    if (target.empty() || in.empty()) {
        std::fprintf(stderr, "usage: snapvane-cli append TARGET IN [--page N]\n");
        return 1;
    }
    try {
        RegisterProgramFormats();
        // CreateGraphicForFile is called for a target whose extension has no registered class,
        // before the input is loaded.
        if (GetGraphicClass(target) == nullptr)
            CreateGraphicForFile(target);
        std::unique_ptr<TDibGraphic> source = LoadGraphicFromFile(in, page);
        auto* tiff = dynamic_cast<TTiffGraphic*>(source.get());
        AppendGraphicToFile(*source, target, tiff ? tiff->CustomTags[0].Value : std::string());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
