#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Types.h"

#include <memory>
#include <string>

class TStream;

// The picture loader for files whose extension no registered class serves: Qt's
// image plugins (GIF, WebP, SVG and whatever else is installed), reading the rest
// of Stream from its position. FileName gives the format hint (its extension); the
// content decides when the hint is wrong.
//
// Progress goes to OnProgress with Sender: 0 before reading, 25 once the bytes are
// in memory, 90 once decoded, 100 at the end. A picture with more than one frame
// (an animated GIF) becomes a graphic whose Frames hold every frame, each a whole
// picture, with frame 1 shown (CurrentFrame 1); each frame's FrameDelay is its own
// delay in milliseconds (100 when the file gives none), so the graphic's FrameDelay
// is the first frame's. A single picture has no Frames. Transparent pixels are
// drawn over white, as the graphic keeps no alpha channel.
//
// Raises EInvalidGraphic "Unknown picture file extension (%s)" (the extension with
// its dot) when no plugin recognises the bytes, EInvalidGraphic with the plugin's own
// error text when decoding fails, and EInvalidGraphic "Picture is too large (%d x %d
// pixels)" before decoding a picture (or a frame, counting all frames so far) beyond
// the library's read limits for a file of this size; stream errors pass on.
// Needs a QGuiApplication only for vector formats. Touches no shared state, but
// showing frame 1 of an animated picture runs pending user-interface work
// (SetCurrentFrame), so animated pictures belong on the user-interface thread.
std::unique_ptr<TDibGraphic> LoadWithPictureLoader(TStream& Stream, const std::string& FileName,
                                                   TObject* Sender,
                                                   const TLumivorProgressEvent& OnProgress);
