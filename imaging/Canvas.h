#pragma once

#include "imaging/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QImage;
class TDibGraphic;

// How copied pixels combine with the destination.
enum TCopyMode { cmSrcCopy, cmSrcAnd, cmSrcInvert /* XOR */, cmSrcPaint /* OR */ };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal,
                   bsCross, bsDiagCross };

struct TPen {
    TColor Color = 0x000000;
    int Width = 1;
    TPenStyle Style = psSolid;
};

struct TBrush {
    TColor Color = 0xFFFFFF;
    TBrushStyle Style = bsSolid;
};

struct TFont {
    std::string Name = "Sans";
    int Size = 10; // points
    TColor Color = 0x000000;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// A drawing surface: either over a TDibGraphic's own pixels or over a painter the
// caller owns (a widget or a printer page). Coordinates are pixels of the picture,
// (0, 0) top left; rectangles exclude Right and Bottom.
//
// Over a true-colour image, QPainter draws straight into the pixel buffer through a
// vertically flipped view of the bottom-up rows. Over a palette image it draws into a
// true-colour scratch copy, and every pixel that changed is mapped back through the
// image's colour converter when painting ends.
class TCanvas {
public:
    explicit TCanvas(TDibGraphic& Owner);
    explicit TCanvas(QPainter& Painter);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = cmSrcCopy;
    TPoint PenPos;

    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    void Polyline(const std::vector<TPoint>& Points);
    void Polygon(const std::vector<TPoint>& Points);
    // Outline with Pen, inside with Brush.
    void Rectangle(const TRect& R);
    void Ellipse(const TRect& R);
    // Brush only.
    void FillRect(const TRect& R);
    // Pen only.
    void FrameRect(const TRect& R);
    // Text in Font, its top-left corner at (X, Y); the background is filled with Brush
    // unless the brush is clear. Text is UTF-8.
    void TextOut(int X, int Y, const std::string& Text);
    int TextWidth(const std::string& Text);
    int TextHeight(const std::string& Text);

    // Copies Graphic whole into Dest, stretching by nearest neighbour (rows and
    // columns dropped or repeated), combined by CopyMode.
    void StretchDraw(const TRect& Dest, const TDibGraphic& Graphic);
    void Draw(int X, int Y, const TDibGraphic& Graphic);

    TColor GetPixel(int X, int Y);
    void SetPixel(int X, int Y, TColor Color);

    // Direct painter access in picture coordinates (a top-down image), for drawing
    // the helpers above do not cover. Pairs nest; the last EndPaint writes the
    // drawing back into the image (palette formats through the colour converter).
    QPainter& BeginPaint();
    void EndPaint();

    // The image this canvas draws on, or nullptr for a painter canvas.
    TDibGraphic* Dib() const { return m_Owner; }

private:
    struct TSurface;
    enum TStepKind { skFill, skStroke };
    QPainter& OpenSession(bool AllowDirect);
    void CloseSession();
    void PaintStep(TStepKind Kind, const std::function<void(QPainter&)>& Step);
    TStepKind StrokeKind() const;
    void ApplyPen(QPainter& P) const;
    void ApplyBrush(QPainter& P) const;

    TDibGraphic* m_Owner = nullptr;
    QPainter* m_External = nullptr;
    std::unique_ptr<TSurface> m_Surface;
    int m_PaintDepth = 0;
};

// Nearest-neighbour stretch of Source into Dest's rectangle R (clipped to Dest),
// combined by Mode; colours are mapped into Dest's format through its converter.
void StretchDibOnto(const TDibGraphic& Source, TDibGraphic& Dest, const TRect& R, TCopyMode Mode);

// The picture as a top-down QImage (a copy; palette formats come out as 32-bit).
QImage DibToQImage(const TDibGraphic& Graphic);
