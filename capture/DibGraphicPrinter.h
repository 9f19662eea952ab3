#pragma once

#include "capture/PrinterMetrics.h"
#include "imaging/Types.h"

#include <string>

class TDibGraphic;

// What the page-fitting arithmetic needs to know about one picture and one page.
struct TPrintLayout {
    TPrintSizeMode Mode = smFullPage;
    int ImageWidth = 0;  // pixels
    int ImageHeight = 0; // pixels
    int XDpi = 0;        // the picture's resolution; 0 when it has none
    int YDpi = 0;
    double Width = 5.0;      // inches, smSpecificWidth and smSpecificWidthAndHeight
    double Height = 5.0;     // inches, smSpecificHeight and smSpecificWidthAndHeight
    double LeftMargin = 0.0; // inches from the physical page's left edge
    double TopMargin = 0.0;  // inches from the physical page's top edge
};

// The destination rectangle in device pixels, relative to the printable area's
// top-left corner, Right and Bottom exclusive. A picture without a resolution
// (XDpi or YDpi 0, every screen capture) is taken at ScreenDpi in smOriginalSize.
// Raises Exception "LvMisc unit: Error in SafeTrunc." for sizes with no pixel value.
TRect PrintRect(const TPrintLayout& Layout, const TPrinterMetrics& Metrics, int ScreenDpi);

// The orientation a job of its own gets: landscape for a wide picture, or in
// smSpecificWidthAndHeight for a width above the height; a square prints portrait.
bool PrintLandscape(const TPrintLayout& Layout);

// Prints a TDibGraphic on the current printer. Lives for one print job.
class TDibGraphicPrinter {
public:
    TDibGraphicPrinter();

    TPrintSizeMode Mode() const { return m_Mode; }
    // Reads the current printer's metrics, then stores Value.
    void SetMode(TPrintSizeMode Value);

    double Width = 5.0;  // inches
    double Height = 5.0; // inches
    // On: Print sets the orientation and runs the job itself, titled Title. Off: the
    // caller has begun the job and ends it; the orientation is the printer's own.
    bool AutoDoc = true;
    TPrinterMetrics Metrics;
    double LeftMargin = 0.0; // inches
    double TopMargin = 0.0;  // inches
    std::string Title;

    // Draws Graphic stretched into its rectangle on the current printer's page. Raises
    // ELumivorError "Graphic is empty" for a picture without pixels, before anything
    // is drawn. With AutoDoc a failed job is aborted; the error goes on either way.
    void Print(TDibGraphic& Graphic);

private:
    TPrintSizeMode m_Mode = smFullPage;
};
