#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/Types.h"

#include <functional>
#include <memory>
#include <string>

// The registry of image file formats: which graphic class reads and writes a file
// name's extension, and the filter strings of the file dialogs.
//
// Two lists, both filled by RegisterFileFormat: the dispatch list (upper-case
// extension, class; first match wins) and the dialog filter list (lower-case
// extension, description, class), which starts with the four built-in platform
// entries wmf, emf, ico and bmp. The library's own classes register themselves the
// first time either list is used; the program (and the command line) add BMP, ICO,
// WMF and EMF with RegisterProgramFormats.
//
// Threads: registration happens while the program starts, on one thread; lookups
// afterwards may come from any thread.

// A graphic class as a value: its name, the class it derives from, and its virtual
// constructor (null for the platform's own classes, which the library cannot make).
struct TGraphicClass {
    std::string Name;
    const TGraphicClass* Parent = nullptr;
    std::unique_ptr<TDibGraphic> (*Create)() = nullptr;

    bool InheritsFrom(const TGraphicClass* Base) const;
};

// The root of every graphic class, and TDibGraphic's class.
const TGraphicClass* GraphicBaseClass();
template <class T> const TGraphicClass* GraphicClass();
template <> const TGraphicClass* GraphicClass<TDibGraphic>();

// The class of a TDibGraphic descendant T, which names its parent as
// `using TInherited = ...;`.
template <class T> const TGraphicClass* GraphicClass() {
    static const TGraphicClass cls{
        T().ClassName(), GraphicClass<typename T::TInherited>(),
        []() -> std::unique_ptr<TDibGraphic> { return std::make_unique<T>(); }};
    return &cls;
}

// The platform's picture classes behind the built-in dialog entries.
const TGraphicClass* PlatformMetafileClass();
const TGraphicClass* PlatformIconClass();
const TGraphicClass* PlatformBitmapClass();
const TGraphicClass* PlatformJpegImageClass();

// Appends (lower-case Extension, Description, Class) to the dialog filter list and
// (upper-case Extension, Class) to the dispatch list. An extension registered twice
// is found only in its first registration.
void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        const TGraphicClass* GraphicClass);
// Removes GraphicClass and its descendants from the dialog filter list.
void UnregisterGraphicClass(const TGraphicClass* GraphicClass);

// The class for FileName's extension (text after the last "." of the name part;
// a name without one is taken whole as the extension), or nullptr.
const TGraphicClass* GetGraphicClass(const std::string& FileName);
// A new instance of GetGraphicClass(FileName); raises ELumivorError "Graphic files of
// %s format are not supported or not registered" (extension with its dot) otherwise.
std::unique_ptr<TDibGraphic> CreateGraphicForFile(const std::string& FileName);
// The filter string of a file dialog over the classes that inherit from BaseClass.
std::string GraphicFilter(const TGraphicClass* BaseClass);

// The registrations the program makes when its main window is created: BMP, ICO,
// WMF and EMF, each only when nothing serves it yet,
// after taking the platform's own class out of the dialog list. Repeat calls do
// nothing.
void RegisterProgramFormats();

// The extension of FileName with its leading dot, "" when there is none; a dot in a
// folder name does not count.
std::string ExtractFileExt(const std::string& FileName);

// ---- file operations of the viewer and the command line

// Pages in FileName: 1 without reading the file when no class serves its extension.
int GetFileImageCount(const std::string& FileName);

// Opens FileName with its registered class. Page 0 loads every page into Frames
// (LoadAllImages), any other number that page alone. Progress goes to OnProgress.
std::unique_ptr<TDibGraphic> LoadGraphicFromFile(const std::string& FileName, int Page = 1,
                                                 const TLumivorProgressEvent& OnProgress = {});

// Called with the new graphic just before it writes (the main window chooses the TIFF
// compression here).
using TBeforeSaveEvent = std::function<void(TDibGraphic& Graphic)>;

// Writes Image to FileName with the class registered for its extension. An
// unregistered extension raises before anything is written. Annotations, when not
// empty, go into the first private tag of a TIFF target. The file is written beside
// FileName and renamed into place (ReplaceFileWith in imaging/Stream.h), so a failed
// save leaves an existing file as it was; the file's mode is kept and a symbolic link
// is followed to the file it names.
void SaveGraphicToFile(const TDibGraphic& Image, const std::string& FileName,
                       const std::string& Annotations = {}, const TBeforeSaveEvent& BeforeSave = {},
                       const TLumivorProgressEvent& OnProgress = {});

// The same, for a picture the caller hands over: its pixels move into the writer
// instead of being copied, and Image is left empty.
void SaveGraphicToFile(std::unique_ptr<TDibGraphic> Image, const std::string& FileName,
                       const std::string& Annotations = {}, const TBeforeSaveEvent& BeforeSave = {},
                       const TLumivorProgressEvent& OnProgress = {});

// Adds Image as a further page of the existing FileName (TIFF, DCX, PDF); single-image
// formats raise "The %s format does not support multiple images". The page is added
// to a copy beside the file that replaces it only when the append succeeded, in the
// same way as SaveGraphicToFile.
void AppendGraphicToFile(const TDibGraphic& Image, const std::string& FileName,
                         const std::string& Annotations = {},
                         const TBeforeSaveEvent& BeforeSave = {},
                         const TLumivorProgressEvent& OnProgress = {});

// ---- the same on streams (standard input and output of the command line)

// Reads Stream with the class registered for FormatName's extension, as
// LoadGraphicFromFile reads a file of that name.
std::unique_ptr<TDibGraphic> LoadGraphicFromStream(TStream& Stream, const std::string& FormatName,
                                                   int Page = 1,
                                                   const TLumivorProgressEvent& OnProgress = {});

// Writes Image at Stream's position with the class registered for FormatName's
// extension, as SaveGraphicToFile writes a file of that name. The second form moves the
// pixels into the writer and leaves Image empty.
void SaveGraphicToStream(const TDibGraphic& Image, TStream& Stream, const std::string& FormatName,
                         const std::string& Annotations = {},
                         const TBeforeSaveEvent& BeforeSave = {});
void SaveGraphicToStream(std::unique_ptr<TDibGraphic> Image, TStream& Stream,
                         const std::string& FormatName, const std::string& Annotations = {},
                         const TBeforeSaveEvent& BeforeSave = {});

// Adds Image as a further page of the image that fills Stream, which must be seekable.
void AppendGraphicToStream(const TDibGraphic& Image, TStream& Stream, const std::string& FormatName,
                           const std::string& Annotations = {},
                           const TBeforeSaveEvent& BeforeSave = {});
