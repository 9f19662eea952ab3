#include "capture/PrinterMetrics.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcPrint, "snapvane.print", QtWarningMsg)

namespace {

std::unique_ptr<QPrinter> g_Printer;

struct TJob {
    bool Begun = false;
    std::unique_ptr<QPainter> Painter; // open once the page is
};
TJob g_Job;

constexpr const char* kNoDefaultPrinter = "There is no default printer currently selected";

// A printer that stands for no queue: without a print system Qt falls back to
// writing a PDF file of no name, which is no printer at all.
bool HasQueue(const QPrinter& Printer) {
    return Printer.outputFormat() == QPrinter::NativeFormat && !Printer.printerName().isEmpty();
}

int32_t PointsToPixels(double Points, int Resolution) {
    return static_cast<int32_t>(std::lround(Points * Resolution / 72.0));
}

} // namespace

QPrinter& Printer() {
    if (!g_Printer)
        g_Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *g_Printer;
}

void SelectPrinter(const QString& Name) {
    if (QPrinterInfo::printerInfo(Name).isNull())
        throw EPrinter("Printer selected is not valid");
    Printer().setPrinterName(Name);
    if (Printer().printerName() != Name)
        throw EPrinter("Printer selected is not valid");
}

TPrinterMetrics ReadPrinterMetrics(QPrinter& Printer) {
    if (!HasQueue(Printer))
        throw EPrinter(kNoDefaultPrinter);
    const int resolution = Printer.resolution();
    QPageLayout layout = Printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    // The device's printable area comes with the paper as its minimum margins, given
    // for the sheet in portrait whatever the orientation. A landscape page reaches the
    // sheet turned a quarter to the left (its top edge along the sheet's left edge), so
    // its left margin is the sheet's bottom one, its top margin the sheet's left one.
    QMarginsF m = layout.minimumMargins();
    if (layout.orientation() == QPageLayout::Landscape)
        m = QMarginsF(m.bottom(), m.left(), m.top(), m.right());
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const int32_t width = PointsToPixels(full.width(), resolution);
    const int32_t height = PointsToPixels(full.height(), resolution);

    TPrinterMetrics metrics;
    metrics.PixelsPerInchX = resolution;
    metrics.PixelsPerInchY = resolution;
    metrics.OffsetLeft = PointsToPixels(m.left(), resolution);
    metrics.OffsetTop = PointsToPixels(m.top(), resolution);
    metrics.PageWidth = width - metrics.OffsetLeft - PointsToPixels(m.right(), resolution);
    metrics.PageHeight = height - metrics.OffsetTop - PointsToPixels(m.bottom(), resolution);
    metrics.UnprintableRight = width - metrics.OffsetLeft - metrics.PageWidth;
    metrics.UnprintableBottom = height - metrics.OffsetTop - metrics.PageHeight;
    return metrics;
}

void BeginDoc() {
    if (g_Job.Begun)
        throw EPrinter("Printing in progress");
    if (!HasQueue(Printer()))
        throw EPrinter(kNoDefaultPrinter);
    g_Job.Begun = true;
}

bool Printing() {
    return g_Job.Begun;
}

QPainter& PrinterCanvas() {
    if (!g_Job.Begun)
        throw EPrinter("Printer is not currently printing");
    if (!g_Job.Painter) {
        QPrinter& printer = Printer();
        const TPrinterMetrics metrics = ReadPrinterMetrics(printer);
        // The whole sheet as the painter's area, so that the origin is moved to the
        // printable area by us and not by margins of Qt's own.
        printer.setFullPage(true);
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(&printer)) {
            qCWarning(lcPrint) << "cannot start a job on" << printer.printerName();
            throw EPrinter(Format("Printer \"%s\" is not available",
                                  printer.printerName().toUtf8().constData()));
        }
        painter->translate(metrics.OffsetLeft, metrics.OffsetTop);
        g_Job.Painter = std::move(painter);
    }
    return *g_Job.Painter;
}

void EndDoc() {
    if (!g_Job.Begun)
        throw EPrinter("Printer is not currently printing");
    std::unique_ptr<QPainter> painter = std::move(g_Job.Painter);
    g_Job.Begun = false;
    // A job in which nothing was drawn still gives its one empty page.
    if (!painter) {
        painter = std::make_unique<QPainter>();
        Printer().setFullPage(true);
        if (!painter->begin(&Printer()))
            throw EPrinter(Format("Printer \"%s\" is not available",
                                  Printer().printerName().toUtf8().constData()));
    }
    if (!painter->end()) {
        qCWarning(lcPrint) << "the job on" << Printer().printerName() << "failed";
        throw EPrinter("Printing failed");
    }
}

void AbortDoc() {
    std::unique_ptr<QPainter> painter = std::move(g_Job.Painter);
    g_Job.Begun = false;
    if (painter) {
        if (!Printer().abort())
            qCWarning(lcPrint) << "the print system cannot take back the page";
        painter->end();
    }
}
