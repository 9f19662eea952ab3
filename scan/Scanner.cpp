/*
 * Scans pages on a Qt application through a TWAIN source manager loaded as a shared library.
 * LoadSourceManager opens the manager with a hidden parent object, lists its sources and picks the
 * default one. Acquire opens the chosen source, sets capabilities when the source's own UI is not
 * shown, enables it, and runs a Qt event loop. During that loop an application-wide event filter
 * hands each event to the source through ForwardEvent. When the source reports a ready transfer,
 * RunTransfers pulls native DIB pages one by one into the caller's handler. Acquire then disables
 * and closes the source and rethrows the first error; only one TScanner may exist at a time,
 * tracked by a file-wide flag.
 */
#include "scan/Scanner.h"

#include "scan/GlobalMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QObject>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

// Warnings and above by default, so the qCInfo messages below show only when the category is
// enabled.
Q_LOGGING_CATEGORY(lcScanner, "snapvane.scan", QtWarningMsg)

using namespace twain;

namespace {

// Set by the constructor and cleared by the destructor, so a new scanner can be made once the old
// one is gone.
bool g_ScannerExists = false;

std::string ProductName(const TW_IDENTITY& Id) {
    // Bounded by the field size because a name that fills the field carries no terminator.
    return std::string(Id.ProductName, strnlen(Id.ProductName, sizeof Id.ProductName));
}

} // namespace

// The hidden window the manager and the sources are given as parent: the object the
// sources post their wake-up events to.
class TTwainWindow : public QObject {
public:
    TTwainWindow() { setObjectName("Twain Window"); }
    // Cleared while a source is enabled and restored afterwards by Acquire.
    bool Enabled = true;
};

// Offers every event of the thread to the enabled source before it is dispatched.
class TTwainEventFilter : public QObject {
public:
    explicit TTwainEventFilter(TScanner& Scanner) : m_Scanner(Scanner) {
        // Installed on the application object, so events for every object of the thread pass
        // through it, not only those for the window.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TTwainEventFilter() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Returning true stops Qt from dispatching an event the source claimed.
        return m_Scanner.ForwardEvent(Watched, Event);
    }

private:
    TScanner& m_Scanner;
};

// The bytes stay usable after the unlock: the block is one C-heap allocation that GlobalUnlock
// neither moves nor frees, and the lock count is only bookkeeping.
const uint8_t* DibBytes(void* Dib, size_t& Size) {
    Size = GlobalSize(Dib);
    auto* bytes = static_cast<const uint8_t*>(GlobalLock(Dib));
    GlobalUnlock(Dib);
    return bytes;
}

TScanner::TScanner() {
    if (g_ScannerExists)
        throw EScannerError("Only one scanner object is permitted");
    g_ScannerExists = true;
    // The destructor clears the file-wide flag only when this is set.
    m_OwnsInstance = true;
    m_AppId.Version.MajorNum = 1;
    m_AppId.Version.MinorNum = 0;
    m_AppId.Version.Language = TWLG_ENGLISH;
    m_AppId.Version.Country = TWCY_USA;
    // Announces TWAIN protocol 1.5 and the control and image groups.
    m_AppId.ProtocolMajor = 1;
    m_AppId.ProtocolMinor = 5;
    m_AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
}

TScanner::~TScanner() {
    UnloadSourceManager();
    if (m_OwnsInstance)
        g_ScannerExists = false;
}

bool TScanner::TwainWindowEnabled() const {
    return m_Window ? m_Window->Enabled : false;
}

std::string TScanner::SourceManagerPath() {
    // A non-empty environment variable overrides the library path.
    if (const char* path = std::getenv("SNAPVANE_TWAIN_DSM"); path && *path)
        return path;
    char exe[PATH_MAX];
    // readlink does not terminate the string, so its returned length is used instead:
    // /opt/app/bin/snapvane becomes /opt/app/bin/../lib/snapvane/libsvdsm.so.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        throw EScannerError("GetWindowsDirectory failed");
    std::string folder(exe, size_t(n));
    folder.erase(folder.rfind('/') + 1);
    return folder + "../lib/snapvane/libsvdsm.so";
}

bool TScanner::IsAvailable() {
    // Loads on first use; a failure is logged and reported as no scanner rather than thrown.
    if (IsLoaded())
        return true;
    try {
        LoadSourceManager();
        return true;
    } catch (const std::exception& e) {
        qCInfo(lcScanner) << "no scanner:" << e.what();
        return false;
    }
}

TScanner::TCallResult TScanner::Call(TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                     void* Data) {
    // On anything but success the destination's status is fetched. A check-status return with
    // condition code 0 still counts as Ok.
    const TW_UINT16 code = m_Entry(&m_AppId, Dest, DG, DAT, MSG, Data);
    if (code == TWRC_SUCCESS)
        return {true, code, TWCC_SUCCESS};
    TW_STATUS status{};
    m_Entry(&m_AppId, Dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return {code == TWRC_CHECKSTATUS && status.ConditionCode == 0, code, status.ConditionCode};
}

void TScanner::LoadSourceManager() {
    if (IsLoaded())
        return;
    try {
        const std::string path = SourceManagerPath();
        // Never unloaded: the SANE library under it keeps what its backends set up at
        // sane_init past sane_exit, and loading it afresh for every scan gains nothing.
        m_Library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_Library) {
            qCInfo(lcScanner) << dlerror();
            throw EScannerError("LoadLibrary(" + path + ") failed");
        }
        auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(m_Library, "DSM_Entry"));
        if (!entry)
            throw EScannerError(std::string("GetProcAddress failed: ") + "DSM_Entry");
        if (!QCoreApplication::instance())
            throw EScannerError("CreateWindow failed");
        m_Window = std::make_unique<TTwainWindow>();
        void* parent = m_Window.get();
        const TW_UINT16 code =
            entry(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
        if (code != TWRC_SUCCESS)
            throw EScannerError("Unable to open TWAIN source manager");
        // Stored only after the manager opened, so UnloadSourceManager sends MSG_CLOSEDSM only to
        // an opened manager.
        m_Entry = entry;

        TW_IDENTITY id{};
        // Lists every source in the manager's order; each identity is cleared before the next call
        // so no field of the previous one carries over.
        for (TCallResult r = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); r.Ok;
             r = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id)) {
            m_SourceNames.push_back(ProductName(id));
            m_SourceIdentities.push_back(id);
            id = TW_IDENTITY{};
        }
        TW_IDENTITY def{};
        if (!Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def).Ok)
            throw EScannerError("Unable to get TWAIN default source");
        // Sources are matched by product name; the index stays -1 when the default is not among
        // them, and Acquire then refuses to scan.
        m_SourceIndex = -1;
        for (size_t i = 0; i < m_SourceNames.size(); ++i)
            if (m_SourceNames[i] == ProductName(def)) {
                m_SourceIndex = int(i);
                break;
            }
    } catch (...) {
        // Any failure part way resets every field before the exception continues.
        UnloadSourceManager();
        throw;
    }
}

void TScanner::UnloadSourceManager() {
    if (m_Entry) {
        void* parent = m_Window.get();
        // The same parent pointer used to open the manager is passed when closing it.
        m_Entry(&m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    }
    m_Entry = nullptr;
    m_Window.reset();
    if (m_Library)
        dlclose(m_Library);
    m_Library = nullptr;
    // Resets all state, so LoadSourceManager can run again.
    m_AppId.Id = 0;
    m_SourceId = TW_IDENTITY{};
    m_SourceNames.clear();
    m_SourceIdentities.clear();
    m_SourceIndex = -1;
}

// Keeps the current index when the default cannot be read or is not in the list.
void TScanner::GetDefaultSource() {
    TW_IDENTITY def{};
    if (!Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def).Ok)
        return;
    for (size_t i = 0; i < m_SourceNames.size(); ++i)
        if (m_SourceNames[i] == ProductName(def)) {
            m_SourceIndex = int(i);
            return;
        }
}

bool TScanner::SelectSource() {
    LoadSourceManager();
    m_SourceId = TW_IDENTITY{};
    const TCallResult r = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &m_SourceId);
    // Picks up the user's choice, which the manager is expected to make its new default.
    GetDefaultSource();
    // Only success counts as a choice; a cancelled dialog returns another code.
    const bool chosen = r.Code == TWRC_SUCCESS;
    // Cleared so that no source looks open to ForwardEvent, which keys on a nonzero Id.
    m_SourceId = TW_IDENTITY{};
    return chosen;
}

void TScanner::SetOneValue(TW_UINT16 Cap, TW_UINT16 ItemType, uint32_t Value) {
    // The container goes in a global block because the source reads it across the manager
    // boundary; it is freed once the set call returns.
    void* block = GlobalAlloc(sizeof(TW_ONEVALUE));
    if (!block)
        throw EOutOfResources("Out of resources");
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(block));
    one->ItemType = ItemType;
    one->Item = Value;
    GlobalUnlock(block);
    TW_CAPABILITY cap{Cap, TWON_ONEVALUE, block};
    CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    GlobalFree(block);
}

void TScanner::SetFeeder() {
    TW_CAPABILITY loaded{CAP_FEEDERLOADED, TWON_DONTCARE16, nullptr};
    const bool ok = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &loaded).Ok;
    uint32_t isLoaded = 0;
    // Only the low 16 bits are read, the width of a boolean item; a short or failed reply counts
    // as not loaded.
    if (ok && GlobalSize(loaded.hContainer) >= sizeof(TW_ONEVALUE)) {
        isLoaded = static_cast<TW_ONEVALUE*>(GlobalLock(loaded.hContainer))->Item & 0xFFFF;
        GlobalUnlock(loaded.hContainer);
    }
    GlobalFree(loaded.hContainer);
    // The feeder setting is touched only when paper is loaded.
    if (!ok || isLoaded != 1)
        return;
    TW_CAPABILITY enabled{CAP_FEEDERENABLED, TWON_ONEVALUE, nullptr};
    if (!CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &enabled).Ok ||
        GlobalSize(enabled.hContainer) < sizeof(TW_ONEVALUE)) {
        GlobalFree(enabled.hContainer);
        return;
    }
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(enabled.hContainer));
    const uint32_t wanted = m_UseFeeder ? 1 : 0;
    // Sent back only when the current value differs from m_UseFeeder.
    if ((one->Item & 0xFFFF) != wanted) {
        one->ItemType = TWTY_BOOL;
        one->Item = wanted;
        GlobalUnlock(enabled.hContainer);
        CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &enabled);
    } else {
        GlobalUnlock(enabled.hContainer);
    }
    GlobalFree(enabled.hContainer);
}

void TScanner::Acquire(void* Context, const TScanPageEvent& OnPage) {
    LoadSourceManager();
    if (m_SourceIndex < 0 || m_SourceIndex >= int(m_SourceNames.size()))
        throw ELumivorError(Format("List index out of bounds (%d)", m_SourceIndex));
    m_SourceId = TW_IDENTITY{};
    // Only the product name is copied; the other fields stay zero for the manager to fill on
    // opening.
    std::memcpy(m_SourceId.ProductName, m_SourceIdentities[size_t(m_SourceIndex)].ProductName,
                sizeof m_SourceId.ProductName);
    if (!Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_SourceId).Ok) {
        m_SourceId = TW_IDENTITY{};
        throw ETwainError("Unable to open TWAIN source");
    }
    // Reset per scan, so they describe only this session's transfers.
    m_LastTransferFailure = 0;
    m_LastTransferCancelled = false;

    std::exception_ptr error;
    bool windowDisabled = false, wasEnabled = true, sourceEnabled = false;
    try {
        wasEnabled = m_Window->Enabled;
        // Disabled for the whole session; the earlier state is restored whether or not an error
        // occurs.
        m_Window->Enabled = false;
        windowDisabled = true;

        SetOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE);
        // -1 asks for any number of pages.
        SetOneValue(CAP_XFERCOUNT, TWTY_INT16, uint32_t(-1));
        SetOneValue(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
        if (!m_ShowUI) {
            SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, uint16_t(m_XResolution));
            SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, uint16_t(m_YResolution));
            // m_ImageType picks a pixel type and bit depth pair: 2 gives 8-bit grey, 5 gives
            // 24-bit RGB.
            static const uint16_t kTypes[6][2] = {{TWPT_BW, 1},      {TWPT_GRAY, 4},
                                                  {TWPT_GRAY, 8},    {TWPT_PALETTE, 4},
                                                  {TWPT_PALETTE, 8}, {TWPT_RGB, 24}};
            if (m_ImageType < 0 || m_ImageType > 5)
                throw ETwainError("Invalid image type");
            SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, kTypes[m_ImageType][0]);
            SetOneValue(ICAP_BITDEPTH, TWTY_UINT16, kTypes[m_ImageType][1]);
            SetOneValue(CAP_INDICATORS, TWTY_BOOL, m_ShowIndicators ? 1 : 0);
            SetFeeder();
        }
        // The wide true value shows the source's UI; the window is its parent.
        TW_USERINTERFACE ui{TW_BOOL(m_ShowUI ? 0xFFFF : 0), 0, m_Window.get()};
        if (!CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui).Ok)
            throw ETwainError("Unable to enable twain source.");
        sourceEnabled = true;
        RunEventLoop(Context, OnPage);
    } catch (...) {
        // Kept instead of thrown at once so the source is still disabled and closed below.
        error = std::current_exception();
    }
    // Cleanup runs in reverse order of setup: disable the source, restore the window, then close
    // the source.
    if (sourceEnabled) {
        TW_USERINTERFACE ui{0, 0, m_Window.get()};
        CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    if (windowDisabled)
        m_Window->Enabled = wasEnabled;
    if (m_SourceId.Id != 0) {
        const bool closed = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_SourceId).Ok;
        m_SourceId = TW_IDENTITY{};
        // An error already on its way out is the one the caller hears of.
        if (!closed && !error)
            error = std::make_exception_ptr(ETwainError("Unable to close TWAIN data source"));
    }
    if (error)
        std::rethrow_exception(error);
}

bool TScanner::ForwardEvent(void* Receiver, void* Event) {
    auto* event = static_cast<QEvent*>(Event);
    if (event->type() == QEvent::Quit) {
        // Returns false so Qt still handles the quit.
        m_Over = true;
        return false;
    }
    // Calls the source makes into Qt while it answers may send events of their own:
    // those are dispatched as usual.
    if (m_Forwarding || m_SourceId.Id == 0)
        return false;
    // The flag stops reentry while the source handles this event.
    m_Forwarding = true;
    TTwainQtEvent platform{Receiver, Event};
    TW_EVENT twEvent{&platform, MSG_NULL};
    const TCallResult r = CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent);
    m_Forwarding = false;
    // Only flags are set here; the transfers run from RunEventLoop, outside the event dispatch.
    switch (twEvent.TWMessage) {
    case MSG_XFERREADY:
        m_XferReady = true;
        break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK:
        m_Over = true;
        break;
    default:
        break;
    }
    return r.Code == TWRC_DSEVENT;
}

void TScanner::RunEventLoop(void* Context, const TScanPageEvent& OnPage) {
    m_Over = false;
    m_XferReady = false;
    // The filter exists only for this loop and removes itself when the loop ends.
    TTwainEventFilter filter(*this);
    QEventLoop loop;
    while (!m_Over) {
        // Checked before waiting, so a transfer flagged during the last event is run at once.
        if (m_XferReady) {
            m_XferReady = false;
            RunTransfers(Context, OnPage);
            continue;
        }
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TScanner::ResetTransfers() {
    TW_PENDINGXFERS pending{};
    // Drops any remaining pages of the batch.
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

void TScanner::EndTransfer(bool& Pending) {
    TW_PENDINGXFERS pending{};
    // When ending fails, the rest of the batch is discarded and no more pages are reported.
    if (!CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending).Ok) {
        Pending = false;
        ResetTransfers();
    } else {
        Pending = pending.Count != 0;
    }
}

void TScanner::RunTransfers(void* Context, const TScanPageEvent& OnPage) {
    // The DIB is the scanner's: freed when its handler returns, also by an error.
    struct TDibHolder {
        void* Handle = nullptr;
        ~TDibHolder() {
            if (Handle)
                GlobalFree(Handle);
        }
    };
    bool pending = true;
    // One page per pass: image info, then the native transfer, then end of transfer, until no
    // pages remain.
    while (pending) {
        TW_IMAGEINFO info{};
        const TCallResult infoResult = CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        if (!infoResult.Ok) {
            // A source that cannot describe the page ends the batch as a failed
            // transfer would, so the loop cannot go on without bound.
            m_LastTransferFailure = infoResult.Condition ? infoResult.Condition : TWCC_BUMMER;
            EndTransfer(pending);
            ResetTransfers();
            m_Over = true;
            return;
        }
        TDibHolder dib;
        const TCallResult r = CallSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib.Handle);
        switch (r.Code) {
        case TWRC_XFERDONE:
            // Only the whole part of each resolution is passed on.
            OnPage(dib.Handle, info.XResolution.Whole, info.YResolution.Whole, Context);
            EndTransfer(pending);
            if (!pending)
                m_Over = true;
            break;
        // A cancelled page ends the session and discards the pages still pending.
        case TWRC_CANCEL:
            m_LastTransferCancelled = true;
            EndTransfer(pending);
            if (pending)
                ResetTransfers();
            pending = false;
            m_Over = true;
            break;
        default:
            // A failure without a condition code is recorded as TWCC_BUMMER, so it still reads as
            // a failure.
            m_LastTransferFailure = r.Condition ? r.Condition : TWCC_BUMMER;
            EndTransfer(pending);
            ResetTransfers();
            pending = false;
            m_Over = true;
            break;
        }
    }
}
