#pragma once

#include "imaging/Types.h"

#include <string>

class TStream;
class TCanvas;

// The graphic base: size, emptiness, change notification, file loading and saving
// over the stream operations, and assignment between graphics.
class TGraphic : public TObject {
public:
    std::string ClassName() const override { return "TGraphic"; }

    int Width() const { return GetWidth(); }
    int Height() const { return GetHeight(); }
    bool Empty() const { return GetEmpty(); }
    virtual void SetWidth(int Value) = 0;
    virtual void SetHeight(int Value) = 0;

    TNotifyEvent OnChange;
    // Fires OnChange.
    virtual void Changed();

    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;
    // Opens FileName for reading and calls LoadFromStream.
    void LoadFromFile(const std::string& FileName);
    // Writes through SaveToStream into a new file beside FileName that replaces FileName
    // only when everything was written and flushed (ReplaceFileWith), so a failed save
    // leaves an existing file as it was; its mode is kept and a symbolic link is
    // followed to the file it names.
    void SaveToFile(const std::string& FileName);

    // Copies Source into this graphic. The base asks Source to AssignTo this one and
    // raises "Cannot assign a %s to a %s" when nobody knows how.
    virtual void Assign(const TGraphic* Source);
    virtual void AssignTo(TGraphic* Dest) const;

    virtual void Draw(TCanvas& Canvas, const TRect& Rect) = 0;

protected:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool GetEmpty() const = 0;
};
