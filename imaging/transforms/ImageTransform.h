#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Types.h"

#include <cstdint>
#include <string>

// Base of every image operation. A transform holds its parameters, reads a source
// image and writes a result, reporting progress through OnProgress with itself as
// sender. Transforms own no image between calls and may be applied many times.
// Not thread-safe: one transform object is used by one thread at a time (its
// implementation may use a second thread internally).
class TImageTransform : public TObject {
public:
    std::string ClassName() const override { return "TImageTransform"; }

    // Transforms Graphic in place: the result is made in a temporary image and then
    // copied over Graphic's image. Graphic's Frames and FrameDelay stay as they were.
    virtual void Apply(TDibGraphic& Graphic);
    // Writes the transform of Source into Dest, which gets a new image (NewImage).
    // Source is not changed. When Source and Dest are the same object this is Apply.
    // The base raises ELumivorError 'Method "ApplyOnDest" not implemented for <class> class'.
    virtual void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest);

    TLumivorProgressEvent OnProgress;
    // The last percentage fired; 255 before a run.
    uint8_t LastPercent = 255;

protected:
    // LastPercent = 255, then fires 0.
    void StartProgress();
    // FireProgress(self, Position, Min, LastPercent, Max), keeping the result.
    void Progress(int64_t Position, int64_t Min, int64_t Max);
    // Fires 100.
    void EndProgress();
};
