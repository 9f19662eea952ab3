/*
 * Implements the scan subcommand. Parse fills TScanOptions, RunScanCommand makes sure a
 * QCoreApplication exists, and Scan configures TScanner and runs one or more acquisitions. Each
 * delivered page reaches TScanOutput::Add through the handler, which loads it into the shared
 * TTiffGraphic and writes it to OUT, saving the first page and appending the rest. Add throws
 * TEnoughPages once the page limit is reached, and Scan catches it to end the acquisitions.
 * Transfer failures, cancels and short page counts are checked after each round or at the end.
 */
#include "cli/ScanCommand.h"

#include "imaging/Stream.h"
#include "imaging/formats/TiffGraphic.h"
#include "scan/Scanner.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Defaults: 200 dpi, image type 2 (the value --mode gray also sets), flatbed, and no page limit.
struct TScanOptions {
    std::string Output;
    std::string Device;
    int Pages = 0; // 0: one flatbed page, or the whole feeder
    int Resolution = 200;
    int ImageType = 2;
    bool Feeder = false;
    bool List = false;
};

// Thrown by the page handler once the pages asked for are in.
struct TEnoughPages {};

// The pages written so far; the file is created with the first one.
struct TScanOutput {
    std::string FileName;
    int Limit = 0;
    int PageCount = 0;
    // One TIFF object is reused for every page. Each Add loads the new bitmap into it, replacing
    // the previous page, before writing.
    TTiffGraphic Tiff;
    std::unique_ptr<TFileStream> Stream;

    void Add(void* Dib, int XDpi, int YDpi) {
        size_t size = 0;
        // A null result from DibBytes is raised as an invalid graphic before anything is loaded or
        // written.
        const uint8_t* bytes = DibBytes(Dib, size);
        if (!bytes)
            throw EInvalidGraphic("Invalid bitmap");
        Tiff.LoadFromDib(bytes, size);
        Tiff.SetXDpi(uint16_t(XDpi));
        Tiff.SetYDpi(uint16_t(YDpi));
        // The compression follows the pixel format of the page just loaded, so lineart and color
        // pages can differ.
        Tiff.SetCompression(TiffCompressionForFormat(Tiff.ImageFormat()));
        if (!Stream)
            Stream = std::make_unique<TFileStream>(FileName, fmCreate);
        // Each write is handed the stream at position 0, both for the first save and for every
        // append.
        Stream->SetPosition(0);
        if (PageCount == 0)
            Tiff.SaveToStream(*Stream);
        else
            Tiff.AppendToStream(*Stream);
        ++PageCount;
        std::fprintf(stderr, "page %d: %d x %d, %d dpi, %s\n", PageCount, Tiff.Width(),
                     Tiff.Height(), XDpi, TiffCompressionText(Tiff.Compression()).c_str());
        // With Limit 3, the third page throws after it has been written, so the file holds exactly
        // three pages. Limit 0 never stops early.
        if (Limit > 0 && PageCount >= Limit)
            throw TEnoughPages();
    }
};

int Usage() {
    std::fprintf(stderr, "usage: snapvane-cli scan OUT.tif [--device NAME] [--pages N] "
                         "[--resolution DPI] [--mode lineart|gray|color] [--feeder]\n"
                         "       snapvane-cli scan --list\n");
    return 1;
}

bool Parse(int Argc, char** Argv, TScanOptions& O) {
    for (int i = 1; i < Argc; ++i) {
        const std::string a = Argv[i];
        // Takes the next argument and advances i, or returns null when there is none.
        auto value = [&]() -> const char* { return i + 1 < Argc ? Argv[++i] : nullptr; };
        if (a == "--list") {
            O.List = true;
        } else if (a == "--feeder") {
            O.Feeder = true;
        } else if (a == "--device") {
            const char* v = value();
            if (!v)
                return false;
            O.Device = v;
        } else if (a == "--pages" || a == "--resolution") {
            const char* v = value();
            char* end = nullptr;
            const long n = v ? std::strtol(v, &end, 10) : 0;
            // --pages allows 1 to 100000 and --resolution 1 to 32767, the largest value the
            // int16_t passed to the resolution setters can hold.
            if (!v || *end || n < 1 || n > (a == "--pages" ? 100000 : 32767))
                return false;
            (a == "--pages" ? O.Pages : O.Resolution) = int(n);
        } else if (a == "--mode") {
            const char* v = value();
            if (!v)
                return false;
            const std::string m = v;
            // Modes map to image types 0, 2 and 5. Any other word makes the whole parse fail.
            if (m == "lineart")
                O.ImageType = 0;
            else if (m == "gray")
                O.ImageType = 2;
            else if (m == "color")
                O.ImageType = 5;
            else
                return false;
        } else if (!a.empty() && a[0] != '-' && O.Output.empty()) {
            O.Output = a;
        } else {
            return false;
        }
    }
    // --list needs no OUT, and otherwise OUT is required. OUT is the first argument that does not
    // start with '-'.
    return O.List || !O.Output.empty();
}

int Scan(const TScanOptions& O) {
    TScanner scanner;
    scanner.LoadSourceManager(); // raises with the reason when there is no scanner
    if (O.List) {
        for (const std::string& name : scanner.Sources())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (!O.Device.empty()) {
        int index = -1;
        // If several sources share the name, the last matching one is chosen.
        for (size_t i = 0; i < scanner.Sources().size(); ++i)
            if (scanner.Sources()[i] == O.Device)
                index = int(i);
        if (index < 0) {
            std::fprintf(stderr, "scan: no scanner named %s\n", O.Device.c_str());
            return 1;
        }
        scanner.SetSourceIndex(index);
    }
    // The source's dialog is hidden, so every setting comes from the options set below.
    scanner.SetShowUI(false);
    scanner.SetImageType(O.ImageType);
    scanner.SetXResolution(int16_t(O.Resolution));
    scanner.SetYResolution(int16_t(O.Resolution));
    scanner.SetUseFeeder(O.Feeder);

    TScanOutput out;
    out.FileName = O.Output;
    out.Limit = O.Pages;
    const auto handler = [&out](void* Dib, int X, int Y, void*) { out.Add(Dib, X, Y); };
    // The feeder goes in one acquisition; the flatbed gives one page per acquisition.
    const int rounds = O.Feeder ? 1 : std::max(1, O.Pages);
    for (int round = 0; round < rounds; ++round) {
        try {
            // Catching TEnoughPages skips this round's failure and cancel checks, because the
            // pages asked for are already written.
            scanner.Acquire(&out, handler);
        } catch (const TEnoughPages&) {
            break;
        }
        if (scanner.LastTransferFailure() != 0) {
            std::fprintf(stderr, "scan: the scanner stopped after %d pages (condition code %d)\n",
                         out.PageCount, scanner.LastTransferFailure());
            return 1;
        }
        if (scanner.LastTransferCancelled()) {
            std::fprintf(stderr, "scan: the scan was cancelled after %d pages\n", out.PageCount);
            return 1;
        }
    }
    if (out.PageCount == 0) {
        std::fprintf(stderr, "scan: no page was scanned\n");
        return 1;
    }
    // Scanning fewer pages than asked for is an error, although the pages already written stay in
    // OUT.
    if (O.Pages > 0 && out.PageCount < O.Pages) {
        std::fprintf(stderr, "scan: %d of %d pages scanned\n", out.PageCount, O.Pages);
        return 1;
    }
    return 0;
}

} // namespace

int RunScanCommand(int Argc, char** Argv) {
    TScanOptions options;
    if (!Parse(Argc, Argv, options))
        return Usage();
    // The source manager posts its events to the program's event queue.
    std::unique_ptr<QCoreApplication> app;
    // An existing application instance is reused. The static argc and argv stay valid for as long
    // as the application made here lives.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "snapvane-cli";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        return Scan(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
