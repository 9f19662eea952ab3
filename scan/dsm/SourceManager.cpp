// Our TWAIN source manager: a shared library exporting DSM_Entry whose data sources
// are the SANE devices. The manager keeps, per application, its state (2 or 3), its
// condition code and its place in the source list; each open source keeps its own
// states 4 to 7 (SaneSource.cpp).
//
// Threads: every call comes from the application's user-interface thread. No C++
// exception leaves DSM_Entry.

#include "scan/Twain.h"
#include "scan/dsm/SaneSource.h"
#include "scan/dsm/SelectSourceDialog.h"

#include <sane/sane.h>

#include <QApplication>
#include <QLoggingCategory>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// By default only warnings and more severe messages are logged in this category.
Q_LOGGING_CATEGORY(lcManager, "snapvane.scan.manager", QtWarningMsg)

using namespace twain;

namespace {

struct TSourceEntry {
    TW_IDENTITY Identity; // Id 0: ids are given when a source opens
    std::string SaneName;
};

// State for one application, keyed in TManager::Apps by the Id the manager assigned at
// MSG_OPENDSM.
struct TAppSession {
    void* Parent = nullptr;
    std::size_t Cursor = 0; // next entry for MSG_GETNEXT
    // The sources this application has open, keyed by the Id given at MSG_OPENDS; MSG_OPENDS
    // refuses a second one.
    std::map<TW_UINT32, std::unique_ptr<scan::TSaneSource>> Open;
};

// Process-wide state behind DSM_Entry, reached only through Manager().
struct TManager {
    std::map<TW_UINT32, TAppSession> Apps;
    // Condition codes of the manager, per application Id (0: not yet opened).
    std::map<TW_UINT32, TW_UINT16> Conditions;
    std::vector<TSourceEntry> Sources;
    int Default = -1; // chosen in MSG_USERSELECT or last opened; -1: the first
    // One counter serves both application and source Ids, so no two of them share an Id. It starts
    // at 1 because 0 means not yet opened.
    TW_UINT32 NextId = 1;
    // True from a successful sane_init until the sane_exit that follows the last MSG_CLOSEDSM.
    bool SaneUp = false;
};

TManager& Manager() {
    static TManager m;
    return m;
}

// Zero-fills all 34 bytes and copies at most 32, so the stored text is terminated even when it is
// cut.
void CopyName(char (&Field)[34], const std::string& Text) {
    std::memset(Field, 0, sizeof Field);
    std::memcpy(Field, Text.data(), std::min<std::size_t>(Text.size(), 32));
}

// strnlen stops at 34, so a field with no terminator still gives a bounded string.
std::string NameOf(const char (&Field)[34]) {
    return std::string(Field, strnlen(Field, sizeof Field));
}

// Records the condition for this application's next DAT_STATUS. App may be 0 for an application
// that has not opened the manager.
TW_UINT16 Fail(TW_UINT32 App, TW_UINT16 Condition) {
    Manager().Conditions[App] = Condition;
    return TWRC_FAILURE;
}

// The SANE devices as sources. ProductName is the device name (unique, at most 32
// characters; longer names are cut and numbered so that opening by name stays exact).
void ListSources(TManager& M) {
    // Cleared first, so a failed device query leaves an empty list rather than a stale one.
    M.Sources.clear();
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
        return;
    for (int i = 0; devices[i]; ++i) {
        const SANE_Device* d = devices[i];
        TSourceEntry e{};
        e.SaneName = d->name ? d->name : "";
        std::string product = e.SaneName;
        // Example: a 40-character name at index 3 becomes its first 28 characters plus "~3". The i
        // % 1000 keeps the suffix to three digits, so the result is at most 28 + 1 + 3 = 32
        // characters.
        if (product.size() > 32)
            product = product.substr(0, 28) + "~" + std::to_string(i % 1000);
        e.Identity.Version.MajorNum = 1;
        e.Identity.Version.Language = TWLG_ENGLISH;
        e.Identity.Version.Country = TWCY_USA;
        CopyName(e.Identity.Version.Info, d->type ? d->type : "");
        e.Identity.ProtocolMajor = 1;
        e.Identity.ProtocolMinor = 9;
        e.Identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
        CopyName(e.Identity.Manufacturer, d->vendor ? d->vendor : "");
        CopyName(e.Identity.ProductFamily, d->model ? d->model : "");
        CopyName(e.Identity.ProductName, product);
        M.Sources.push_back(e);
    }
}

// Falls back to the first source when Default is unset, or when it points past a list that has
// since become shorter. Returns -1 only when there are no sources.
int DefaultIndex(const TManager& M) {
    if (M.Sources.empty())
        return -1;
    return M.Default >= 0 && M.Default < int(M.Sources.size()) ? M.Default : 0;
}

void CloseAllSources(TAppSession& S) {
    S.Open.clear(); // each source disables itself and closes its device
}

TW_UINT16 Parent(TW_IDENTITY* App, TW_UINT16 MSG, TW_MEMREF Data) {
    TManager& m = Manager();
    if (MSG == MSG_OPENDSM) {
        // An application that already holds a registered Id cannot open again; Id 0 always goes
        // ahead and receives a new Id.
        if (App->Id != 0 && m.Apps.count(App->Id))
            return Fail(App->Id, TWCC_SEQERROR);
        if (!m.SaneUp) {
            SANE_Int version = 0;
            // SANE is initialised once for all applications. A failure here is reported as low
            // memory.
            if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
                return Fail(App->Id, TWCC_LOWMEMORY);
            m.SaneUp = true;
        }
        // Only the first application builds the device list, so later ones share the same list and
        // indices.
        if (m.Apps.empty())
            ListSources(m);
        const TW_UINT32 old = App->Id;
        App->Id = m.NextId++;
        TAppSession& s = m.Apps[App->Id];
        // When Data is given, it points to the parent window handle; only that pointer value is
        // kept.
        s.Parent = Data ? *static_cast<void**>(Data) : nullptr;
        // A condition recorded under the old Id, such as 0 before opening, is dropped now that the
        // application has its own Id.
        m.Conditions.erase(old);
        m.Conditions[App->Id] = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (MSG == MSG_CLOSEDSM) {
        auto it = m.Apps.find(App->Id);
        if (it == m.Apps.end())
            return Fail(App->Id, TWCC_SEQERROR);
        // Lenient: sources the application left open are closed here.
        CloseAllSources(it->second);
        m.Apps.erase(it);
        m.Conditions.erase(App->Id);
        // SANE is shut down only when the last application closes. The list is cleared because its
        // entries belong to that SANE session.
        if (m.Apps.empty() && m.SaneUp) {
            sane_exit();
            m.SaneUp = false;
            m.Sources.clear();
            // The choice lives as long as the library is in use, whether or not the
            // program unloads it afterwards.
            m.Default = -1;
        }
        return TWRC_SUCCESS;
    }
    return Fail(App->Id, TWCC_BADPROTOCOL);
}

TW_UINT16 Identity(TW_IDENTITY* App, TW_UINT16 MSG, TW_IDENTITY* Id) {
    TManager& m = Manager();
    auto app = m.Apps.find(App->Id);
    if (app == m.Apps.end())
        return Fail(App->Id, TWCC_SEQERROR);
    TAppSession& s = app->second;
    switch (MSG) {
    case MSG_GETFIRST:
        // GETFIRST rewinds and then continues as GETNEXT. With two sources, GETFIRST gives entry 0
        // and GETNEXT gives entry 1. The next GETNEXT returns end of list without setting a
        // condition.
        s.Cursor = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (s.Cursor >= m.Sources.size())
            return TWRC_ENDOFLIST;
        *Id = m.Sources[s.Cursor++].Identity;
        return TWRC_SUCCESS;
    case MSG_GETDEFAULT: {
        const int d = DefaultIndex(m);
        if (d < 0)
            return Fail(App->Id, TWCC_NODS);
        *Id = m.Sources[std::size_t(d)].Identity;
        return TWRC_SUCCESS;
    }
    case MSG_USERSELECT: {
        if (m.Sources.empty())
            return Fail(App->Id, TWCC_NODS);
        // The selection dialog needs a widget application; with a core-only application the call
        // fails with an operation error and shows nothing.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return Fail(App->Id, TWCC_OPERATIONERROR);
        int preselect = DefaultIndex(m);
        // If the caller's identity names a listed source, that source is preselected instead of
        // the default.
        const std::string wanted = NameOf(Id->ProductName);
        for (std::size_t i = 0; !wanted.empty() && i < m.Sources.size(); ++i)
            if (NameOf(m.Sources[i].Identity.ProductName) == wanted) {
                preselect = int(i);
                break;
            }
        QStringList names;
        for (const TSourceEntry& e : m.Sources) {
            QString text = QString::fromStdString(NameOf(e.Identity.ProductName));
            const std::string vendor = NameOf(e.Identity.Manufacturer);
            const std::string model = NameOf(e.Identity.ProductFamily);
            if (!vendor.empty() || !model.empty())
                text += QString::fromStdString("  (" + vendor + " " + model + ")");
            names << text;
        }
        const int chosen = scan::SelectSourceFromList(names, preselect);
        if (chosen < 0)
            return TWRC_CANCEL;
        // The chosen source becomes the default for MSG_GETDEFAULT and for a MSG_OPENDS with an
        // empty name.
        m.Default = chosen;
        *Id = m.Sources[std::size_t(chosen)].Identity;
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        if (!s.Open.empty())
            return Fail(App->Id, TWCC_MAXCONNECTIONS); // one source at a time
        int index = -1;
        const std::string wanted = NameOf(Id->ProductName);
        // An empty ProductName opens the default source. A non-empty one must match a stored name
        // exactly, and stored names are cut to 32 characters.
        if (wanted.empty()) {
            index = DefaultIndex(m);
        } else {
            for (std::size_t i = 0; i < m.Sources.size(); ++i)
                if (NameOf(m.Sources[i].Identity.ProductName) == wanted) {
                    index = int(i);
                    break;
                }
        }
        if (index < 0)
            return Fail(App->Id, TWCC_NODS);
        TW_IDENTITY identity = m.Sources[std::size_t(index)].Identity;
        // Each open takes a fresh Id, so reopening the same device gives it a different Id from
        // before.
        identity.Id = m.NextId++;
        auto source =
            std::make_unique<scan::TSaneSource>(identity, m.Sources[std::size_t(index)].SaneName);
        if (!source->Open()) {
            TW_STATUS status{};
            // The condition is read through the source's own status triplet before the source is
            // destroyed on return. A code of 0 falls back to no data source.
            source->Entry(App, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
            return Fail(App->Id, status.ConditionCode ? status.ConditionCode : TWCC_NODS);
        }
        *Id = identity;
        s.Open[identity.Id] = std::move(source);
        // A successful open makes this source the default.
        m.Default = index;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
        auto it = s.Open.find(Id->Id);
        if (it == s.Open.end())
            return Fail(App->Id, TWCC_BADDEST);
        // Only a source back in state 4, open but not enabled, may be closed.
        if (it->second->State() != 4)
            return Fail(App->Id, TWCC_SEQERROR);
        s.Open.erase(it);
        return TWRC_SUCCESS;
    }
    default:
        return Fail(App->Id, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 ManagerEntry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, TW_UINT32 DG, TW_UINT16 DAT,
                       TW_UINT16 MSG, TW_MEMREF Data) {
    if (!Origin)
        return TWRC_FAILURE;
    TManager& m = Manager();
    if (Dest) {
        // A triplet with a destination goes to the source if this application has it open.
        // Otherwise only DAT_STATUS falls through to the manager, so the application can still
        // read why its call failed.
        auto app = m.Apps.find(Origin->Id);
        scan::TSaneSource* source = nullptr;
        if (app != m.Apps.end())
            if (auto it = app->second.Open.find(Dest->Id); it != app->second.Open.end())
                source = it->second.get();
        if (source)
            return source->Entry(Origin, DG, DAT, MSG, Data);
        // The status after a request to a source that is not there is the manager's.
        if (!(DG == DG_CONTROL && DAT == DAT_STATUS))
            return Fail(Origin->Id, app == m.Apps.end() ? TWCC_SEQERROR : TWCC_BADDEST);
    }
    if (DG != DG_CONTROL)
        return Fail(Origin->Id, TWCC_BADPROTOCOL);
    switch (DAT) {
    case DAT_STATUS: {
        if (MSG != MSG_GET && MSG != MSG_CHECKSTATUS)
            return Fail(Origin->Id, TWCC_BADPROTOCOL);
        if (!Data)
            return Fail(Origin->Id, TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(Data);
        auto it = m.Conditions.find(Origin->Id);
        // Reading the status resets the condition to success, so a second read reports success.
        status->ConditionCode = it == m.Conditions.end() ? TWCC_SUCCESS : it->second;
        status->Reserved = 0;
        m.Conditions[Origin->Id] = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    case DAT_PARENT:
        return Parent(Origin, MSG, Data);
    case DAT_IDENTITY:
        if (!Data)
            return Fail(Origin->Id, TWCC_BADVALUE);
        return Identity(Origin, MSG, static_cast<TW_IDENTITY*>(Data));
    default:
        return Fail(Origin->Id, TWCC_BADPROTOCOL);
    }
}

} // namespace

// Exported with default visibility so that the library's users can look it up by name.
extern "C" __attribute__((visibility("default"))) TW_UINT16
DSM_Entry(TW_IDENTITY* pOrigin, TW_IDENTITY* pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
          TW_MEMREF pData) {
    // Standard exceptions from the manager, a source or a dialog become failures here: out of
    // memory maps to low memory, and any other standard exception is logged and maps to a general
    // failure.
    try {
        return ManagerEntry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (const std::bad_alloc&) {
        return pOrigin ? Fail(pOrigin->Id, TWCC_LOWMEMORY) : TWRC_FAILURE;
    } catch (const std::exception& e) {
        qCWarning(lcManager) << "DSM_Entry:" << e.what();
        return pOrigin ? Fail(pOrigin->Id, TWCC_BUMMER) : TWRC_FAILURE;
    }
}
