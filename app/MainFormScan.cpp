// Scanning from the viewer: the Scan command (a single page into the viewer, or a
// multi-page TIFF file that is opened at the end) and Select Scanner.
#include "app/FileDialogs.h"
#include "app/LvMainForm.h"
#include "imaging/DibGraphic.h"
#include "imaging/Exceptions.h"
#include "imaging/Stream.h"
#include "imaging/formats/GraphicRegistry.h"
#include "imaging/formats/TiffGraphic.h"
#include "viewer/ImageScrollBox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

const char* const kNoScanner = "A scanner is not configured on your computer";

// One per Scan command.
struct TScanRecord {
    bool MultiPage = false;
    std::unique_ptr<TTiffGraphic> Tiff;  // the page writer, multi-page only
    std::unique_ptr<TFileStream> Output; // the output file, multi-page only
    int32_t PageCount = 0;               // pages written to Output so far
    // The file is created (or truncated) when the first page arrives, so that a scan
    // that brings no page leaves an existing file as it was and creates no empty one.
    std::string FileName;
};

} // namespace

void TLVMainForm::ScanMenuClick() {
    ConfirmSaveChanges();
    if (!Scanner->IsAvailable()) {
        QMessageBox::information(this, "Snapvane", kNoScanner);
        return;
    }
    TScanRecord scan;
    const auto answer =
        QMessageBox::question(this, "Snapvane", "Multi-page scan ?",
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    scan.MultiPage = answer == QMessageBox::Yes;
    std::string fileName;
    if (scan.MultiPage) {
        fileName =
            SavePictureDialog(this, "Output file name", GraphicClass<TTiffGraphic>(), false, "tif");
        if (fileName.empty())
            return;
        scan.FileName = fileName;
        scan.Tiff = std::make_unique<TTiffGraphic>();
    }

    // The file gets what was written also when the acquisition failed part-way; the
    // error is shown after that.
    std::exception_ptr error;
    setEnabled(false);
    try {
        Scanner->Acquire(&scan, [this](void* Page, int XDpi, int YDpi, void* Context) {
            ScanPageReceived(Page, XDpi, YDpi, Context);
        });
    } catch (...) {
        error = std::current_exception();
    }
    setEnabled(true);
    if (scan.MultiPage) {
        scan.Tiff.reset();
        scan.Output.reset();
        if (scan.PageCount > 0)
            OpenImageFile(fileName);
    }
    if (error)
        std::rethrow_exception(error);
}

void TLVMainForm::ScanPageReceived(void* Page, int XDpi, int YDpi, void* Scan) {
    auto& scan = *static_cast<TScanRecord*>(Scan);
    size_t size = 0;
    const uint8_t* dib = DibBytes(Page, size);
    if (!dib)
        throw EInvalidGraphic("Invalid bitmap");
    if (scan.MultiPage) {
        TTiffGraphic& tiff = *scan.Tiff;
        tiff.LoadFromDib(dib, size);
        tiff.SetXDpi(uint16_t(XDpi));
        tiff.SetYDpi(uint16_t(YDpi));
        tiff.SetCompression(TiffCompressionForFormat(tiff.ImageFormat()));
        if (!scan.Output)
            scan.Output = std::make_unique<TFileStream>(scan.FileName, fmCreate);
        scan.Output->SetPosition(0);
        if (scan.PageCount == 0)
            tiff.SaveToStream(*scan.Output);
        else
            tiff.AppendToStream(*scan.Output);
        ImageScrollBox->AssignGraphic(tiff);
        Modified = false;
        ImageFileName.clear();
        ZoomEditChange();
        QCoreApplication::processEvents();
        ++scan.PageCount;
    } else {
        TDibGraphic graphic;
        graphic.LoadFromDib(dib, size);
        graphic.SetXDpi(uint16_t(XDpi));
        graphic.SetYDpi(uint16_t(YDpi));
        ImageScrollBox->AssignGraphic(graphic);
        Modified = true;
        ImageFileName.clear();
        ZoomEditChange();
    }
}

void TLVMainForm::SelectScannerMenuClick() {
    if (Scanner->IsAvailable())
        Scanner->SelectSource();
    else
        QMessageBox::information(this, "Snapvane", kNoScanner);
}
