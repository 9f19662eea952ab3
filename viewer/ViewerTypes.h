/*
 * Shared enums, modifier flags and callback signatures for the viewer; the forward declarations
 * let these std::function types name the scroll box and the graphic without including their
 * headers.
 */
#pragma once

#include "imaging/Types.h"

#include <cstdint>
#include <functional>

class TDibGraphic;
class TImageScrollBox;

// How the viewer computes its zoom.
enum TZoomMode { zmOriginalSize, zmFullPage, zmFitWidth, zmFitHeight, zmPercent, zmFitToPage };

// Which mouse handler the viewer has installed.
enum TImageMouseMode { imDrag, imQuickSelect, imRubberband, imAnnotate, imNone };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Pressed modifier keys and mouse buttons.
using TShiftState = uint32_t;
// Each flag is a separate bit, so states combine with | and are tested with &, as in Shift &
// ssLeft; for example, ssCtrl | ssLeft is 12.
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

using TZoomChangeEvent = std::function<void(TImageScrollBox* Sender, float Zoom)>;
using TBeforeSaveViewerEvent = std::function<void(TImageScrollBox* Sender, TDibGraphic& Graphic)>;
using TRedrawEvent = std::function<void(TDibGraphic& Graphic)>;
using TNewGraphicEvent = std::function<void(TDibGraphic& Graphic)>;
using TQuickSelectEvent =
    std::function<void(TImageScrollBox* Sender, TDibGraphic& Graphic, const TRect& Rect)>;
using TRubberbandChangeEvent = std::function<void(const TRect& Rect)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
