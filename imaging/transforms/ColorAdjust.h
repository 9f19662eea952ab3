#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/transforms/ImageTransform.h"

#include <functional>

// Maps every pixel of Graphic, in place, through Adjust (a pure function of the colour
// that must be safe to call from two threads), as GetPixel then SetPixel would:
// palette images store the nearest entry of their own palette. Progress once per row.
void AdjustColors(TDibGraphic& Graphic, const std::function<TColor(TColor)>& Adjust,
                  const std::function<void(int)>& RowDone);
