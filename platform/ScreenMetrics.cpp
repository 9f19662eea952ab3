/*
 * Reads the screen's pixels per inch and whether its default visual is palette-based from the X
 * server named by DISPLAY, and caches the answer under one mutex. Facts fills the cache on first
 * query, OverrideScreenMetrics stores fixed answers, and ResetScreenMetrics clears the cache so
 * the next query reads the server again. Without DISPLAY or a server the defaults 96 and false are
 * cached.
 */
#include "platform/ScreenMetrics.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {
namespace {

struct TScreenFacts {
    int PixelsPerInch = 96;
    bool PaletteBased = false;
};

std::mutex g_Mutex;
std::optional<TScreenFacts> g_Facts;

TScreenFacts ReadScreenFacts() {
    TScreenFacts facts;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return facts;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return facts;

    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            // Xft.dpi arrives as text; a value outside 24..1000, or text atof cannot parse (giving
            // 0), leaves 96, while "144.4" rounds to 144.
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                const double dpi = std::atof(value.addr);
                if (dpi >= 24 && dpi <= 1000)
                    facts.PixelsPerInch = static_cast<int>(std::lround(dpi));
            }
            XrmDestroyDatabase(db);
        }
    }

    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const int visualClass = visual->c_class;
    // Only the default visual of the default screen decides; any other class, such as TrueColor,
    // counts as not palette-based.
    facts.PaletteBased =
        visualClass == PseudoColor || visualClass == StaticColor || visualClass == GrayScale;
    XCloseDisplay(display);
    return facts;
}

} // namespace

// The lock is held across ReadScreenFacts, so concurrent first callers wait and the server is
// asked once per cache fill.
static TScreenFacts Facts() {
    std::lock_guard lock(g_Mutex);
    if (!g_Facts)
        g_Facts = ReadScreenFacts();
    return *g_Facts;
}

int ScreenPixelsPerInch() { return Facts().PixelsPerInch; }

bool ScreenIsPaletteBased() { return Facts().PaletteBased; }

void OverrideScreenMetrics(int PixelsPerInch, bool PaletteBased) {
    std::lock_guard lock(g_Mutex);
    g_Facts = TScreenFacts{PixelsPerInch, PaletteBased};
}

void ResetScreenMetrics() {
    std::lock_guard lock(g_Mutex);
    g_Facts.reset();
}

} // namespace platform
