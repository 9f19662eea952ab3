#include "imaging/transforms/ImageTransform.h"

#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"

void TImageTransform::Apply(TDibGraphic& Graphic) {
    TDibGraphic result;
    ApplyOnDest(Graphic, result);
    // CopyImage rather than Assign: the result has no frames of its own, and an
    // in-place transform must not drop the pages of a multi-page image.
    const int frameDelay = Graphic.FrameDelay;
    Graphic.CopyImage(result);
    Graphic.FrameDelay = frameDelay;
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
    throw ELumivorError(::Format("Method %s not implemented for %s class", "\"ApplyOnDest\"",
                                 ClassName().c_str()));
}

void TImageTransform::StartProgress() {
    LastPercent = 255;
    LastPercent = static_cast<uint8_t>(FireProgress(this, 0, 0, 255, 100, OnProgress));
}

void TImageTransform::Progress(int64_t Position, int64_t Min, int64_t Max) {
    LastPercent = static_cast<uint8_t>(FireProgress(this, Position, Min, LastPercent, Max, OnProgress));
}

void TImageTransform::EndProgress() {
    LastPercent = static_cast<uint8_t>(FireProgress(this, 100, 0, LastPercent, 100, OnProgress));
}
