/*
 * Gives readers a stream whose position 0 is the image's first byte, copying the remaining bytes
 * into memory when needed.
 */
#include "imaging/formats/ReadLimits.h"

#include "imaging/Stream.h"

TStream& StreamFromStart(TStream& Stream, TMemoryStream& Buffer) {
    if (Stream.Position() == 0)
        return Stream;
    Buffer.Clear();
    const int64_t rest = Stream.Size() - Stream.Position();
    if (rest > 0)
        Buffer.CopyFrom(Stream, rest);
    Buffer.SetPosition(0);
    return Buffer;
}
