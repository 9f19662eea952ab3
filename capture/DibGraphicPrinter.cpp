/*
 * Works out where a picture lands on a printer page and prints it there. PrintRect turns the
 * picture's pixel size and resolution, together with the printer's metrics, into a device-pixel
 * rectangle for the chosen size mode. In most modes it then moves that rectangle by the part of
 * each margin beyond the printable offset. PrintLandscape picks the orientation. Print copies the
 * printer's settings into a TPrintLayout, sets the orientation, re-reads the metrics and only then
 * computes the rectangle, and it aborts its own job if drawing fails.
 */
#include "capture/DibGraphicPrinter.h"

#include "imaging/Canvas.h"
#include "imaging/DibGraphic.h"
#include "imaging/LvMisc.h"
#include "platform/ScreenMetrics.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdint>

namespace {

// The busy cursor for the length of a scope.
struct TBusyCursor {
    // Ends the busy cursor even when the scope is left by an exception; copying is deleted so
    // EndBusyCursor runs only once.
    TBusyCursor() { BeginBusyCursor(); }
    ~TBusyCursor() { EndBusyCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

int Trunc(double Value) {
    const int64_t v = SafeTrunc(Value);
    // A rectangle is held in 32-bit pixels; anything larger has no pixel value either.
    if (v < INT32_MIN || v > INT32_MAX)
        throw Exception("LvMisc unit: Error in SafeTrunc.");
    // The range check above makes this narrowing exact.
    return static_cast<int>(v);
}

} // namespace

TRect PrintRect(const TPrintLayout& L, const TPrinterMetrics& M, int ScreenDpi) {
    const double w = L.ImageWidth, h = L.ImageHeight;
    TRect r;
    switch (L.Mode) {
    // Device size is pixels times printer pixels per inch over picture dpi: 600 pixels at 300 dpi
    // on a 600 ppi printer give 1200. If that is wider than a 1000-pixel page, f = 1000 / 1200
    // scales both sides by the same amount.
    case smOriginalSize: {
        const double xDpi = L.XDpi != 0 ? L.XDpi : ScreenDpi;
        const double yDpi = L.YDpi != 0 ? L.YDpi : ScreenDpi;
        r.Right = Trunc(w * (M.PixelsPerInchX / xDpi));
        r.Bottom = Trunc(h * (M.PixelsPerInchY / yDpi));
        // Single precision, as the factor has always been kept.
        const float f = std::min(static_cast<float>(double(M.PageWidth) / r.Right),
                                 static_cast<float>(double(M.PageHeight) / r.Bottom));
        if (f < 1) {
            r.Right = Trunc(r.Right * double(f));
            r.Bottom = Trunc(r.Bottom * double(f));
        }
        break;
    }
    // The width is filled first: a 4000 x 3000 picture on a 4800 x 6600 page gets a height of
    // 3600. Only when the height would reach the page height is the height filled instead.
    case smFullPage:
        r.Right = M.PageWidth;
        r.Bottom = Trunc(h * (M.PageWidth / w));
        if (r.Bottom >= M.PageHeight) {
            r.Bottom = M.PageHeight;
            r.Right = Trunc(w * (M.PageHeight / h));
        }
        break;
    case smSpecificWidth:
        r.Right = Trunc(M.PixelsPerInchX * L.Width);
        // The other side follows the picture's aspect ratio.
        r.Bottom = Trunc(h * (r.Right / w));
        break;
    case smSpecificHeight:
        r.Bottom = Trunc(M.PixelsPerInchY * L.Height);
        r.Right = Trunc(w * (r.Bottom / h));
        break;
    case smSpecificWidthAndHeight:
        r.Right = Trunc(M.PixelsPerInchX * L.Width);
        r.Bottom = Trunc(M.PixelsPerInchY * L.Height);
        break;
    case smStretchToPage:
        r.Right = M.PageWidth - 1;
        r.Bottom = M.PageHeight - 1;
        break;
    }
    if (L.Mode != smFullPage && L.Mode != smStretchToPage) {
        // Margins count from the physical page edge; the printable area starts at its
        // offset, so only what lies beyond that moves the picture.
        const int dx = std::max(Trunc(M.PixelsPerInchX * L.LeftMargin) - M.OffsetLeft, 0);
        // A half-inch margin at 600 ppi is 300 pixels; with an offset of 100 the picture moves
        // 200. A margin inside the offset clamps to 0.
        const int dy = std::max(Trunc(M.PixelsPerInchY * L.TopMargin) - M.OffsetTop, 0);
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
    }
    return r;
}

// In smSpecificWidthAndHeight the requested inches decide the orientation; in every other mode the
// picture's pixels do.
bool PrintLandscape(const TPrintLayout& L) {
    if (L.Mode == smSpecificWidthAndHeight)
        return L.Width > L.Height;
    return L.ImageWidth > L.ImageHeight;
}

TDibGraphicPrinter::TDibGraphicPrinter() {
    SetMode(smFullPage);
}

void TDibGraphicPrinter::SetMode(TPrintSizeMode Value) {
    Metrics = ReadPrinterMetrics();
    m_Mode = Value;
}

void TDibGraphicPrinter::Print(TDibGraphic& Graphic) {
    if (Graphic.IsEmpty())
        throw ELumivorError("Graphic is empty");
    TPrintLayout layout;
    layout.Mode = m_Mode;
    layout.ImageWidth = Graphic.Width();
    layout.ImageHeight = Graphic.Height();
    layout.XDpi = Graphic.XDpi();
    layout.YDpi = Graphic.YDpi();
    layout.Width = Width;
    layout.Height = Height;
    layout.LeftMargin = LeftMargin;
    layout.TopMargin = TopMargin;

    // The orientation is set before the metrics are read again, so PrintRect works on metrics read
    // after the change.
    if (AutoDoc)
        Printer().setPageOrientation(PrintLandscape(layout) ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait);
    Metrics = ReadPrinterMetrics();
    const TRect rect = PrintRect(layout, Metrics, platform::ScreenPixelsPerInch());

    TBusyCursor busy;
    if (AutoDoc) {
        Printer().setDocName(QString::fromStdString(Title));
        BeginDoc();
    }
    try {
        TCanvas canvas(PrinterCanvas());
        Graphic.Draw(canvas, rect);
        if (AutoDoc)
            EndDoc();
    } catch (...) {
        if (AutoDoc)
            AbortDoc();
        throw;
    }
}
