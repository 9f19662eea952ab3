/*
 * TClipboard reaches the system clipboard through QClipboard only while the application object is
 * a QGuiApplication; otherwise reads give a null image and writes are dropped. Only kCfBitmap is
 * handled. Open and Close just count nesting and lock nothing.
 */
#include "imaging/Clipboard.h"

#include "imaging/DibGraphic.h"
#include "imaging/ImageFormat.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard* SystemClipboard() {
    // qobject_cast gives null when there is no application object or it is a plain
    // QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

void TClipboard::Open() {
    ++m_OpenCount;
}

void TClipboard::Close() {
    if (m_OpenCount > 0)
        --m_OpenCount;
}

bool TClipboard::HasFormat(uint16_t Format) const {
    // Only kCfBitmap can be reported, and testing it fetches the whole clipboard image.
    return Format == kCfBitmap && !GetAsHandle(kCfBitmap).isNull();
}

QImage TClipboard::GetAsHandle(uint16_t Format) const {
    QClipboard* clipboard = SystemClipboard();
    if (Format != kCfBitmap || clipboard == nullptr)
        return QImage();
    return clipboard->image();
}

void TClipboard::SetAsHandle(uint16_t Format, const QImage& Bitmap) {
    if (QClipboard* clipboard = SystemClipboard(); clipboard && Format == kCfBitmap)
        clipboard->setImage(Bitmap);
}

void TClipboard::Assign(const TDibGraphic& Graphic) {
    uint16_t format = 0;
    QImage data;
    TLogPalette* palette = nullptr;
    // The palette slot is handed over but not used afterwards.
    Graphic.SaveToClipboardFormat(format, data, palette);
    Open();
    try {
        SetAsHandle(format, data);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

TClipboard& Clipboard() {
    // Function-local static, created on the first call.
    static TClipboard clipboard;
    return clipboard;
}
