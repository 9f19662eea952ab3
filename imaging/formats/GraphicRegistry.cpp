/*
 * Holds the single process-wide registry that maps file extensions to graphic classes and builds
 * the filter strings of file dialogs. It also provides the load, save and append helpers built on
 * that registry. A graphic class is a TGraphicClass value with a parent link and an optional
 * factory, and InheritsFrom walks the parent chain. The TRegistry is created on first use with the
 * platform entries and the library formats already in place. It guards its dispatch and filter
 * lists with one mutex. Each public function takes the lock and calls the *Locked helpers, which
 * assume the lock is held. The save helpers build a writer with PrepareTarget and then write
 * through it.
 */
#include "imaging/formats/GraphicRegistry.h"

#include "imaging/Exceptions.h"
#include "imaging/LvMisc.h"
#include "imaging/Stream.h"
#include "imaging/formats/BitmapGraphic.h"
#include "imaging/formats/DcxGraphic.h"
#include "imaging/formats/EpsGraphic.h"
#include "imaging/formats/IconGraphic.h"
#include "imaging/formats/JpegGraphic.h"
#include "imaging/formats/MetafileGraphic.h"
#include "imaging/formats/PcxGraphic.h"
#include "imaging/formats/PdfGraphic.h"
#include "imaging/formats/PngGraphic.h"
#include "imaging/formats/PpmGraphic.h"
#include "imaging/formats/TgaGraphic.h"
#include "imaging/formats/TiffGraphic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The walk starts at this class itself, so every class inherits from itself. A null Base gives
// false, because the loop stops before c becomes null.
bool TGraphicClass::InheritsFrom(const TGraphicClass* Base) const {
    for (const TGraphicClass* c = this; c != nullptr; c = c->Parent)
        if (c == Base)
            return true;
    return false;
}

// A function-local static gives each class one fixed address, and InheritsFrom and the registry
// compare classes by that address.
const TGraphicClass* GraphicBaseClass() {
    static const TGraphicClass cls{"TGraphic", nullptr, nullptr};
    return &cls;
}

// This one is written by hand because its parent is the root rather than a TInherited chain.
template <> const TGraphicClass* GraphicClass<TDibGraphic>() {
    static const TGraphicClass cls{"TDibGraphic", GraphicBaseClass(),
                                   []() { return std::make_unique<TDibGraphic>(); }};
    return &cls;
}

// The platform classes have a null Create, so CreateGraphicForFile raises for them. They are only
// listed in the dialog filters.
const TGraphicClass* PlatformMetafileClass() {
    static const TGraphicClass cls{"TMetafile", GraphicBaseClass(), nullptr};
    return &cls;
}
const TGraphicClass* PlatformIconClass() {
    static const TGraphicClass cls{"TIcon", GraphicBaseClass(), nullptr};
    return &cls;
}
const TGraphicClass* PlatformBitmapClass() {
    static const TGraphicClass cls{"TBitmap", GraphicBaseClass(), nullptr};
    return &cls;
}
const TGraphicClass* PlatformJpegImageClass() {
    static const TGraphicClass cls{"TJPEGImage", GraphicBaseClass(), nullptr};
    return &cls;
}

namespace {

// Works byte by byte through unsigned char, so bytes above 127 never reach toupper as negative
// values.
std::string Upper(std::string S) {
    for (char& c : S)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return S;
}
std::string Lower(std::string S) {
    for (char& c : S)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return S;
}

// FindLocked searches these in order, and the first equal extension wins.
struct TDispatchEntry {
    std::string Extension; // upper case
    const TGraphicClass* Class;
};
// GraphicFilter emits these in reverse order, newest first.
struct TFilterEntry {
    std::string Extension; // lower case
    std::string Description;
    const TGraphicClass* Class;
};

// ProgramFormatsRegistered lets RegisterProgramFormats run only once.
struct TRegistry {
    std::mutex Lock;
    std::vector<TDispatchEntry> Dispatch;
    std::vector<TFilterEntry> Filters;
    bool ProgramFormatsRegistered = false;
};

// Callers hold R.Lock, except for the static initialiser in Registry. Each call adds to both
// lists, so an extension registered twice appears twice in the dialog filter, while only its first
// class dispatches.
void AddLocked(TRegistry& R, const std::string& Extension, const std::string& Description,
               const TGraphicClass* Class) {
    R.Filters.push_back({Lower(Extension), Description, Class});
    R.Dispatch.push_back({Upper(Extension), Class});
}

// The library's own formats in registration order; the dialog strings follow it.
void RegisterLibraryFormats(TRegistry& R) {
    AddLocked(R, "PPM", "Portable Pixelmap", GraphicClass<TPpmGraphic>());
    AddLocked(R, "PGM", "Portable Greymap", GraphicClass<TPpmGraphic>());
    AddLocked(R, "PBM", "Portable Bitmap", GraphicClass<TPpmGraphic>());
    AddLocked(R, "TIF", "TIFF file", GraphicClass<TTiffGraphic>());
    AddLocked(R, "TIFF", "TIFF file", GraphicClass<TTiffGraphic>());
    // The platform's JPEG codec announces itself to the dialogs only.
    R.Filters.push_back({"jpeg", "JPEG Image File", PlatformJpegImageClass()});
    R.Filters.push_back({"jpg", "JPEG Image File", PlatformJpegImageClass()});
    // JPG and JPEG dispatch to the library's own reader, whatever the platform entries above list.
    AddLocked(R, "JPG", "JPEG", GraphicClass<TJpegGraphic>());
    AddLocked(R, "JPEG", "JPEG", GraphicClass<TJpegGraphic>());
    AddLocked(R, "PCX", "ZSoft PC Paintbrush", GraphicClass<TPcxGraphic>());
    AddLocked(R, "PCC", "ZSoft PC Paintbrush", GraphicClass<TPcxGraphic>());
    AddLocked(R, "DCX", "DCX file", GraphicClass<TDcxGraphic>());
    AddLocked(R, "PDF", "PDF file", GraphicClass<TPdfGraphic>());
    AddLocked(R, "TGA", "Truevision Targa", GraphicClass<TTgaGraphic>());
    AddLocked(R, "VST", "Truevision Vista", GraphicClass<TTgaGraphic>());
    AddLocked(R, "AFI", "Truevision Targa", GraphicClass<TTgaGraphic>());
    AddLocked(R, "EPS", "Encapsulated postscript", GraphicClass<TEPSGraphic>());
    AddLocked(R, "PNG", "Portable Network Graphic", GraphicClass<TPngGraphic>());
}

// The registry is built once by a static initialiser, which the language runs on a single thread.
// The library formats are therefore in place before anyone can lock it. The object is never
// deleted, so it stays usable while other statics are being destroyed.
TRegistry& Registry() {
    static TRegistry* r = [] {
        auto* reg = new TRegistry;
        reg->Filters = {{"wmf", "Metafiles", PlatformMetafileClass()},
                        {"emf", "Enhanced Metafiles", PlatformMetafileClass()},
                        {"ico", "Icons", PlatformIconClass()},
                        {"bmp", "Bitmaps", PlatformBitmapClass()}};
        RegisterLibraryFormats(*reg);
        return reg;
    }();
    return *r;
}

// ExtractFileExt keeps the dot, so the erase drops it. A name without an extension gets a dot in
// front, so the erase leaves the whole name. For example, "tiff" matches TIFF and "*.BMP" matches
// BMP.
const TGraphicClass* FindLocked(TRegistry& R, const std::string& FileName) {
    std::string ext = Upper(ExtractFileExt(FileName));
    if (ext.empty())
        ext = "." + FileName;
    ext.erase(0, 1);
    for (const TDispatchEntry& e : R.Dispatch)
        if (e.Extension == Upper(ext))
            return e.Class;
    return nullptr;
}

// Removes only filter entries, both Class and its descendants. The dispatch list keeps them, so
// GetGraphicClass still finds them by extension.
void UnregisterLocked(TRegistry& R, const TGraphicClass* Class) {
    std::erase_if(R.Filters, [&](const TFilterEntry& e) { return e.Class->InheritsFrom(Class); });
}

} // namespace

// Only '/' counts as a folder separator. For example, "dir.v2/file" gives "" and "a/b.tar.gz"
// gives ".gz".
std::string ExtractFileExt(const std::string& FileName) {
    const size_t dot = FileName.find_last_of('.');
    const size_t slash = FileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return FileName.substr(dot);
}

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        const TGraphicClass* GraphicClass) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    AddLocked(r, Extension, Description, GraphicClass);
}

void UnregisterGraphicClass(const TGraphicClass* GraphicClass) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    UnregisterLocked(r, GraphicClass);
}

const TGraphicClass* GetGraphicClass(const std::string& FileName) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    return FindLocked(r, FileName);
}

std::unique_ptr<TDibGraphic> CreateGraphicForFile(const std::string& FileName) {
    const TGraphicClass* cls = GetGraphicClass(FileName);
    // An unknown extension and a class without a factory raise the same error.
    if (cls == nullptr || cls->Create == nullptr)
        throw ELumivorError(Format("Graphic files of %s format are not supported or not registered",
                                   ExtractFileExt(FileName).c_str()));
    return cls->Create();
}

std::string GraphicFilter(const TGraphicClass* BaseClass) {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    std::string descriptions;
    std::string patterns;
    int count = 0;
    // Entries are visited newest first. Those with an empty extension or outside BaseClass are
    // skipped.
    for (auto it = r.Filters.rbegin(); it != r.Filters.rend(); ++it) {
        if (it->Extension.empty() || !it->Class->InheritsFrom(BaseClass))
            continue;
        const std::string pattern = "*." + it->Extension;
        if (!descriptions.empty())
            descriptions += '|';
        descriptions += it->Description + " (" + pattern + ")|" + pattern;
        if (!patterns.empty())
            patterns += ';';
        patterns += pattern;
        ++count;
    }
    // Example: if only the EPS and PNG entries qualify, the result is "All
    // (*.png;*.eps)|*.png;*.eps|Portable Network Graphic (*.png)|*.png|Encapsulated postscript
    // (*.eps)|*.eps". With a single entry, no "All" pair is added.
    if (count > 1)
        return "All (" + patterns + ")|" + patterns + "|" + descriptions;
    return descriptions;
}

void RegisterProgramFormats() {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    if (r.ProgramFormatsRegistered)
        return;
    r.ProgramFormatsRegistered = true;
    // "*.BMP" goes through FindLocked's extension path, so this asks whether any class already
    // dispatches BMP. If none does, the platform bitmap entry leaves the dialog list and the
    // library class takes BMP in both lists. ICO follows the same pattern, and WMF decides for EMF
    // too.
    if (FindLocked(r, "*.BMP") == nullptr) {
        UnregisterLocked(r, PlatformBitmapClass());
        AddLocked(r, "BMP", "Bitmap file", GraphicClass<TBitmapGraphic>());
    }
    if (FindLocked(r, "*.ICO") == nullptr) {
        UnregisterLocked(r, PlatformIconClass());
        AddLocked(r, "ICO", "Windows icon", GraphicClass<TIconGraphic>());
    }
    if (FindLocked(r, "*.WMF") == nullptr) {
        UnregisterLocked(r, PlatformMetafileClass());
        AddLocked(r, "WMF", "Windows meta file", GraphicClass<TMetaFileGraphic>());
        AddLocked(r, "EMF", "Enhanced meta file", GraphicClass<TMetaFileGraphic>());
    }
}

// ---- file operations

int GetFileImageCount(const std::string& FileName) {
    // This lookup happens before the file is opened.
    if (GetGraphicClass(FileName) == nullptr)
        return 1;
    TFileStream stream(FileName, fmOpenRead);
    std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
    return graphic->GetImageCount(stream);
}

std::unique_ptr<TDibGraphic> LoadGraphicFromFile(const std::string& FileName, int Page,
                                                 const TLumivorProgressEvent& OnProgress) {
    TFileStream stream(FileName, fmOpenRead);
    return LoadGraphicFromStream(stream, FileName, Page, OnProgress);
}

std::unique_ptr<TDibGraphic> LoadGraphicFromStream(TStream& stream, const std::string& FileName,
                                                   int Page,
                                                   const TLumivorProgressEvent& OnProgress) {
    std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
    graphic->OnProgress = OnProgress;
    // Negative page numbers load all pages, just as 0 does.
    if (Page <= 0)
        graphic->LoadAllImages = true;
    else
        graphic->ImageToLoad = Page;
    graphic->LoadFromStream(stream);
    return graphic;
}

namespace {

// The writer for FileName holding Image. When MoveFrom is Image itself, its pixels
// move (TakeImage) and it is then assigned while empty, which carries what Assign
// carries besides the pixels: the result equals a plain Assign.
std::unique_ptr<TDibGraphic> PrepareTarget(const TDibGraphic& Image, TDibGraphic* MoveFrom,
                                           const std::string& FileName,
                                           const std::string& Annotations,
                                           const TBeforeSaveEvent& BeforeSave,
                                           const TLumivorProgressEvent& OnProgress) {
    std::unique_ptr<TDibGraphic> graphic = CreateGraphicForFile(FileName);
    if (MoveFrom != nullptr)
        graphic->TakeImage(*MoveFrom);
    graphic->Assign(&Image);
    // Only a TIFF writer takes Annotations, and it stores them in its first custom tag. Other
    // formats ignore them.
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get()); tiff && !Annotations.empty())
        tiff->CustomTags[0].Value = Annotations;
    // BeforeSave runs after Assign, so the settings it makes are not overwritten by the copy.
    if (BeforeSave)
        BeforeSave(*graphic);
    graphic->OnProgress = OnProgress;
    return graphic;
}

// The destructor ends the busy cursor even when saving throws.
struct TBusyCursor {
    TBusyCursor() { BeginBusyCursor(); }
    ~TBusyCursor() { EndBusyCursor(); }
};

} // namespace

void SaveGraphicToFile(const TDibGraphic& Image, const std::string& FileName,
                       const std::string& Annotations, const TBeforeSaveEvent& BeforeSave,
                       const TLumivorProgressEvent& OnProgress) {
    std::unique_ptr<TDibGraphic> graphic =
        PrepareTarget(Image, nullptr, FileName, Annotations, BeforeSave, OnProgress);
    TBusyCursor busy;
    graphic->SaveToFile(FileName);
}

void SaveGraphicToFile(std::unique_ptr<TDibGraphic> Image, const std::string& FileName,
                       const std::string& Annotations, const TBeforeSaveEvent& BeforeSave,
                       const TLumivorProgressEvent& OnProgress) {
    std::unique_ptr<TDibGraphic> graphic =
        PrepareTarget(*Image, Image.get(), FileName, Annotations, BeforeSave, OnProgress);
    // The moved-from picture is destroyed before writing, so its memory is not held during the
    // save.
    Image.reset();
    TBusyCursor busy;
    graphic->SaveToFile(FileName);
}

void AppendGraphicToFile(const TDibGraphic& Image, const std::string& FileName,
                         const std::string& Annotations, const TBeforeSaveEvent& BeforeSave,
                         const TLumivorProgressEvent& OnProgress) {
    std::unique_ptr<TDibGraphic> graphic =
        PrepareTarget(Image, nullptr, FileName, Annotations, BeforeSave, OnProgress);
    TBusyCursor busy;
    // The file must exist; its pages are copied into the replacement, the new page is
    // added there, and the replacement takes the file's place only when everything was
    // written.
    TFileStream original(FileName, fmOpenReadWrite); // refused unless we may change it
    ReplaceFileWith(FileName, [&](TStream& Copy) {
        Copy.CopyFrom(original, 0);
        // Rewound so that AppendToStream sees the copied file from its start.
        Copy.SetPosition(0);
        graphic->AppendToStream(Copy);
    });
}

void SaveGraphicToStream(const TDibGraphic& Image, TStream& Stream, const std::string& FormatName,
                         const std::string& Annotations, const TBeforeSaveEvent& BeforeSave) {
    PrepareTarget(Image, nullptr, FormatName, Annotations, BeforeSave, {})->SaveToStream(Stream);
}

void SaveGraphicToStream(std::unique_ptr<TDibGraphic> Image, TStream& Stream,
                         const std::string& FormatName, const std::string& Annotations,
                         const TBeforeSaveEvent& BeforeSave) {
    std::unique_ptr<TDibGraphic> graphic =
        PrepareTarget(*Image, Image.get(), FormatName, Annotations, BeforeSave, {});
    Image.reset();
    graphic->SaveToStream(Stream);
}

void AppendGraphicToStream(const TDibGraphic& Image, TStream& Stream, const std::string& FormatName,
                           const std::string& Annotations, const TBeforeSaveEvent& BeforeSave) {
    std::unique_ptr<TDibGraphic> graphic =
        PrepareTarget(Image, nullptr, FormatName, Annotations, BeforeSave, {});
    // The append reads the existing image from its beginning; the DCX appender, for example,
    // checks the signature at offset 0.
    Stream.SetPosition(0);
    graphic->AppendToStream(Stream);
}
