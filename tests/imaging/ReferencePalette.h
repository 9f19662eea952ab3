#pragma once

#include "imaging/DibGraphic.h"

// The palette selection written as plainly as its definition: every candidate's
// sum recomputed over all chosen colours at every step (K x MaxColors^2 work).
// Used to prove that the library's incremental version picks the same colours.
void ReferenceOptimizedPalette(const TDibGraphic& Graphic, TLogPalette& Palette, int MaxColors);

// A photo-like picture: smooth gradients, a few soft shapes and mild noise.
void PaintPhotoLike(TDibGraphic& Graphic, int Width, int Height, unsigned Seed);
