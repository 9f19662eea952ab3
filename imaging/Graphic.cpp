#include "imaging/Graphic.h"

#include "imaging/Exceptions.h"
#include "imaging/Stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

void TGraphic::Changed() {
    if (OnChange)
        OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
    std::string temporary = FileName + ".XXXXXX";
    const int handle = ::mkstemp(temporary.data());
    if (handle < 0) {
        // The folder refuses new files: let the plain create report why.
        TFileStream stream(FileName, fmCreate);
        SaveToStream(stream);
        return;
    }
    ::close(handle);
    struct stat existing {};
    const mode_t mode = ::stat(FileName.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    try {
        {
            TFileStream stream(temporary, fmOpenReadWrite);
            SaveToStream(stream);
            stream.Flush();
        }
        ::chmod(temporary.c_str(), mode);
        if (std::rename(temporary.c_str(), FileName.c_str()) != 0)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName.c_str(),
                                       std::strerror(errno)));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void TGraphic::Assign(const TGraphic* Source) {
    if (Source != nullptr) {
        Source->AssignTo(this);
        return;
    }
    throw Exception(Format("Cannot assign a %s to a %s", "nil", ClassName().c_str()));
}

void TGraphic::AssignTo(TGraphic* Dest) const {
    throw Exception(Format("Cannot assign a %s to a %s", ClassName().c_str(),
                           Dest ? Dest->ClassName().c_str() : "nil"));
}
