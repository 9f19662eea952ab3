#pragma once

// As Xlib declares it; the header itself stays out, its macros clash with other names.
typedef struct _XDisplay Display;

// One X error handler for the whole process that hands each error to the code that made
// the request. Qt-free.
namespace platform {

// Catches the X errors of the requests that the creating thread sends on Display from
// construction until Finish (or destruction), known by the display connection and the
// request serial numbers. Any number of traps may be open at once, on different threads
// and connections; each sees only its own errors. Errors that no trap claims go to the
// handler that was installed before the first trap. The process-wide handler is
// installed once, by the first trap, and never swapped again. A second copy of this
// code in the process (a shared library that links it in) installs after the first
// and passes what it does not claim on to it.
class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* D);
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    // Waits for the server to answer every request sent so far (XSync), closes the
    // trap's range of requests and returns the error code of the first error among them,
    // 0 when there was none.
    int Finish();
    // The first error caught so far; 0 when none. Requests that wait for a reply (such
    // as XGetImage) have had their error delivered when they return.
    int ErrorCode() const;

private:
    friend struct TXErrorDispatcher;
    Display* m_Display;
    unsigned long m_First;
    unsigned long m_Last = 0; // 0: still open
    int m_Error = 0;          // guarded by the dispatcher's mutex
};

} // namespace platform
