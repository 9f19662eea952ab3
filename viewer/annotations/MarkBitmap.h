#pragma once

#include "imaging/Canvas.h"
#include "imaging/Types.h"

#include <QImage>
#include <QRect>

#include <initializer_list>
#include <string>

class QPainter;
class TDibGraphic;

// A mark rendered at source-image resolution: a top-down 32-bit image (Format_RGB32)
// and, when Transparent, the key colour whose pixels are left out when it is drawn.
struct TMarkBitmap {
    QImage Image;
    bool Transparent = false;
    TColor TransparentColor = 0; // 0x00RRGGBB
};

// Both drawing paths stretch by nearest neighbour with the same mapping, so that the
// screen and a burned-in image agree pixel for pixel: target column x (0-based from
// Target.Left) takes bitmap column x * BitmapWidth / TargetWidth, and likewise for
// rows. Key-colour pixels of a transparent bitmap are skipped; cmSrcAnd combines the
// rest with the destination by bitwise AND, every other mode copies.

// Into the pixels of Dest (any format; colours map through its converter), clipped to
// the image.
void DrawMarkBitmap(TDibGraphic& Dest, const TRect& Target, const TMarkBitmap& Bitmap,
                    TCopyMode Mode);

// Onto a painter whose device holds what lies under the mark (a widget's backing store
// or an image), limited to Clip (device pixels).
void DrawMarkBitmap(QPainter& Painter, const TRect& Target, const TMarkBitmap& Bitmap,
                    TCopyMode Mode, const QRect& Clip);

// The colour a stored colour stands for: values with the high byte set are system
// colours (0xFF0000nn, nn the system colour index) and map to the desktop's colours.
TColor ColorToRGB(TColor Color);

// Draws Text (UTF-8; CR LF and CR count as line breaks) into Rect of Image, word
// wrapped, tabs expanded, "&" drawn as it is, in Font's colour at PointSize points of the
// image's resolution, on a transparent background. Glyph edges are not smoothed, so
// every pixel is either the text colour or what was there: a key colour around the
// text stays exact.
void DrawMarkText(QImage& Image, const QRect& Rect, const std::string& Text, const TFont& Font,
                  int PointSize);

// The first of Candidates that is none of Avoid (all 0x00RRGGBB).
TColor PickKeyColor(std::initializer_list<TColor> Candidates, std::initializer_list<TColor> Avoid);
