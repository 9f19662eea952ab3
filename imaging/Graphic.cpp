/*
 * Shared graphic behaviour: file loading and saving routed through the virtual stream methods,
 * change notification, and double dispatch for assignment.
 */
#include "imaging/Graphic.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

void TGraphic::Changed() {
    if (OnChange)
        OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    ReplaceFileWith(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TGraphic::Assign(const TGraphic* Source) {
    if (Source != nullptr) {
        // Source's AssignTo does the work; the base AssignTo raises, so a pair that neither class
        // handles ends in "Cannot assign".
        Source->AssignTo(this);
        return;
    }
    throw Exception(Format("Cannot assign a %s to a %s", "nil", ClassName().c_str()));
}

void TGraphic::AssignTo(TGraphic* Dest) const {
    throw Exception(Format("Cannot assign a %s to a %s", ClassName().c_str(),
                           Dest ? Dest->ClassName().c_str() : "nil"));
}
