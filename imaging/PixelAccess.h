#pragma once

#include "imaging/DibGraphic.h"

// The reader and writer pair of a pixel format (ifGray16 and ifColor16 share the
// 4-bit pair, ifGray256 and ifColor256 the 8-bit pair). Format must be valid.
const TDibGraphic::TPixelAccess* PixelAccessFor(TImageFormat Format);
