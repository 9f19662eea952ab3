#pragma once

#include "imaging/Exceptions.h"

#include <cstdint>

class QPainter;
class QPrinter;
class QString;

// The current printer, its print job and its page metrics.
//
// The current printer is process-wide state, as the platform's printing framework
// keeps it: made on first use for the system's default printer at the printer's own
// resolution, changed by the printer setup dialog (which works on Printer() itself)
// and by SelectPrinter, and used by every later job of the run. User-interface thread
// only; a QGuiApplication must exist.

// Failures of the printing framework.
LUMIVOR_EXCEPTION_CLASS(EPrinter);

// How a picture is fitted onto the page (one byte).
enum TPrintSizeMode : uint8_t {
    smOriginalSize,           // the picture's own resolution; shrunk to the page if larger
    smFullPage,               // as large as the printable area allows, aspect ratio kept
    smSpecificWidth,          // Width inches wide, height from the aspect ratio
    smSpecificHeight,         // Height inches high, width from the aspect ratio
    smSpecificWidthAndHeight, // Width × Height inches, aspect ratio ignored
    smStretchToPage           // the whole printable area, aspect ratio ignored
};

// The page as the printer sees it, in device pixels. The printable area is the
// device's own (a PPD's ImageableArea), not a layout with margins of our choosing.
struct TPrinterMetrics {
    int32_t PageWidth = 0;  // printable width
    int32_t PageHeight = 0; // printable height
    int32_t PixelsPerInchX = 0;
    int32_t PixelsPerInchY = 0;
    int32_t OffsetTop = 0;         // physical top edge to the printable area
    int32_t OffsetLeft = 0;        // physical left edge to the printable area
    int32_t UnprintableBottom = 0; // physical height - OffsetTop - PageHeight
    int32_t UnprintableRight = 0;  // physical width - OffsetLeft - PageWidth
    bool operator==(const TPrinterMetrics&) const = default;
};

// The current printer.
QPrinter& Printer();
// Makes the queue Name the current printer. Raises EPrinter "Printer selected is not
// valid" when the print system knows no such queue.
void SelectPrinter(const QString& Name);

// Metrics of Printer in its current orientation and paper. Raises EPrinter "There is
// no default printer currently selected" when Printer stands for no queue.
TPrinterMetrics ReadPrinterMetrics(QPrinter& Printer);
inline TPrinterMetrics ReadPrinterMetrics() {
    return ReadPrinterMetrics(Printer());
}

// The print job on the current printer, one at a time.
//
// BeginDoc checks that there is a printer and marks the job begun; the page is opened
// on the first use of PrinterCanvas, so that a job aborted before anything was drawn
// never reaches the spooler. EndDoc hands the page to the spooler; AbortDoc drops the
// job (nothing is printed when nothing was drawn yet) and never raises, so that the
// next job can start. The canvas paints in device pixels with (0, 0) at the top-left
// corner of the printable area.
void BeginDoc();
void EndDoc();
void AbortDoc();
bool Printing();
// Raises EPrinter "Printer is not currently printing" outside a job, and the printing
// framework's error when the page cannot be opened.
QPainter& PrinterCanvas();
