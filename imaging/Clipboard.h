#pragma once

#include <QImage>

#include <cstdint>

class TDibGraphic;

// Format numbers of the clipboard: the bitmap format (an image on the clipboard) and
// its companion palette format.
constexpr uint16_t kCfBitmap = 2;
constexpr uint16_t kCfPalette = 9;

// The system clipboard through QClipboard; an image on it is the clipboard bitmap.
// Needs a QGuiApplication: without one the clipboard is always empty and writing to
// it does nothing. User-interface thread only.
class TClipboard {
public:
    // Open and Close bracket a group of reads or writes; they nest.
    void Open();
    void Close();
    bool HasFormat(uint16_t Format) const;
    // The bitmap on the clipboard for kCfBitmap, else a null image.
    QImage GetAsHandle(uint16_t Format) const;
    // Puts Bitmap on the clipboard for kCfBitmap; other formats are ignored.
    void SetAsHandle(uint16_t Format, const QImage& Bitmap);
    // Puts Graphic on the clipboard in the clipboard bitmap format.
    void Assign(const TDibGraphic& Graphic);

    int OpenCount() const { return m_OpenCount; }

private:
    int m_OpenCount = 0;
};

// The program's clipboard object.
TClipboard& Clipboard();
