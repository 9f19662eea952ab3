#pragma once

#include "imaging/ImageFormat.h"
#include "imaging/Types.h"

class TDibGraphic;

// Chooses up to MaxColors (at most 256) representative colours of Graphic's pixels
// and writes them into Palette (version 0x300, MaxColors entries; entries past the
// candidates found stay black). Colours are 15-bit histogram keys widened by 8;
// keys seen more often than a threshold that grows with the number of distinct
// colours become candidates, and when there are more candidates than MaxColors they
// are ordered by farthest-point selection starting nearest to white.
// Progress: FireProgress(nil, colours chosen so far, 0, LastPercent, MaxColors).
// Reentrant; reads Graphic only.
void BuildOptimizedPalette(const TDibGraphic& Graphic, TLogPalette& Palette, int MaxColors,
                           int& LastPercent, const TLumivorProgressEvent& OnProgress);
