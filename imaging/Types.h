#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Base of the library's objects: a run-time class name for messages, and a virtual
// destructor so owners can free through the base.
class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

// Events are called only when assigned; the sender comes first.
using TNotifyEvent = std::function<void(TObject* Sender)>;
// Progress of reading, writing or transforming: PercentProgress is 0 to 100.
using TLumivorProgressEvent = std::function<void(TObject* Sender, uint8_t PercentProgress)>;

// A colour 0x00RRGGBB: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
using TColor = uint32_t;

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// Right and Bottom are exclusive for drawing; RectWidth/RectHeight in LvMisc count
// them inclusively: Right - Left + 1.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TRect&) const = default;
};
