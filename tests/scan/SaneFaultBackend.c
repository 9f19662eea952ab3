/* A SANE backend for tests: it passes everything on to the "test" backend, except
 * that one page of a batch goes wrong. SNAPVANE_SANE_FAULT="jam:N" makes the Nth
 * sane_start of the session report a paper jam; "cancel:N" makes the Nth page's first
 * sane_read report a cancel; "feed:N" is a feeder holding N sheets (the next start
 * reports that it is empty). dll.conf names it "fault"; the dll backend finds it on
 * LD_LIBRARY_PATH as libsane-fault.so.1. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sane/sane.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* g_test is the test backend's library handle. g_starts counts sane_start calls since init, and
   g_reads_in_page counts reads since the last start. */
static void* g_test;
static int g_starts;
static int g_reads_in_page;

/* Declares a static pointer p_name; the parameter list that follows gives the matching SANE
   entry's signature. */
#define FORWARD(type, name) static type(*p_##name)
FORWARD(SANE_Status, init)(SANE_Int*, SANE_Auth_Callback);
FORWARD(void, exit)(void);
FORWARD(SANE_Status, get_devices)(const SANE_Device***, SANE_Bool);
FORWARD(SANE_Status, open)(SANE_String_Const, SANE_Handle*);
FORWARD(void, close)(SANE_Handle);
FORWARD(const SANE_Option_Descriptor*, get_option_descriptor)(SANE_Handle, SANE_Int);
FORWARD(SANE_Status, control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
FORWARD(SANE_Status, get_parameters)(SANE_Handle, SANE_Parameters*);
FORWARD(SANE_Status, start)(SANE_Handle);
FORWARD(SANE_Status, read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
FORWARD(void, cancel)(SANE_Handle);
FORWARD(SANE_Status, set_io_mode)(SANE_Handle, SANE_Bool);
FORWARD(SANE_Status, get_select_fd)(SANE_Handle, SANE_Int*);

/* Returns N from "kind:N" in SNAPVANE_SANE_FAULT, or -1 if the variable is unset or names another
   kind. The variable is read on every call. atoi turns a non-number into 0, which no start count
   matches for jam; for feed, 0 means an empty feeder from the first start. */
static int fault_page(const char* kind) {
    const char* f = getenv("SNAPVANE_SANE_FAULT");
    size_t n = strlen(kind);
    /* The ':' check stops "feed" from matching a value such as "feeder:3". */
    if (!f || strncmp(f, kind, n) != 0 || f[n] != ':')
        return -1;
    return atoi(f + n + 1);
}

/* Resolves the test library's un-prefixed sane_<name>; any missing entry makes init fail with
   SANE_STATUS_INVAL. */
#define LOAD(name)                                                                                 \
    p_##name = dlsym(g_test, "sane_" #name);                                                       \
    if (!p_##name)                                                                                 \
        return SANE_STATUS_INVAL;

/* Loads libsane-test.so.1 from SNAPVANE_SANE_BACKEND_DIR, or from the fixed directory when that
   variable is unset. */
SANE_Status sane_fault_init(SANE_Int* version, SANE_Auth_Callback auth) {
    const char* dir = getenv("SNAPVANE_SANE_BACKEND_DIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/libsane-test.so.1",
             dir ? dir : "/usr/lib/x86_64-linux-gnu/sane");
    g_test = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!g_test)
        return SANE_STATUS_INVAL;
    LOAD(init)
    LOAD(exit)
    LOAD(get_devices) LOAD(open) LOAD(close) LOAD(get_option_descriptor) LOAD(control_option)
        LOAD(get_parameters) LOAD(start) LOAD(read) LOAD(cancel) LOAD(set_io_mode)
            LOAD(get_select_fd) g_starts = 0;
    /* The test backend's init is forwarded only once every pointer is resolved and the start count
       is reset. */
    return p_init(version, auth);
}
/* p_exit is called before dlclose because it lives in that library; the NULL check makes a second
   exit, or an exit after a failed load, do nothing. */
void sane_fault_exit(void) {
    if (g_test) {
        p_exit();
        dlclose(g_test);
        g_test = NULL;
    }
}
SANE_Status sane_fault_get_devices(const SANE_Device*** list, SANE_Bool local) {
    return p_get_devices(list, local);
}
SANE_Status sane_fault_open(SANE_String_Const name, SANE_Handle* h) {
    return p_open(name, h);
}
void sane_fault_close(SANE_Handle h) {
    p_close(h);
}
const SANE_Option_Descriptor* sane_fault_get_option_descriptor(SANE_Handle h, SANE_Int n) {
    return p_get_option_descriptor(h, n);
}
SANE_Status sane_fault_control_option(SANE_Handle h, SANE_Int n, SANE_Action a, void* v,
                                      SANE_Int* i) {
    return p_control_option(h, n, a, v, i);
}
SANE_Status sane_fault_get_parameters(SANE_Handle h, SANE_Parameters* p) {
    return p_get_parameters(h, p);
}
/* The count rises before the checks, so "jam:4" lets starts 1–3 through and fails the 4th.
   "feed:N" forwards starts 1..N and answers NO_DOCS for every later one without touching the test
   backend. Jam is checked first. */
SANE_Status sane_fault_start(SANE_Handle h) {
    ++g_starts;
    g_reads_in_page = 0;
    if (g_starts == fault_page("jam"))
        return SANE_STATUS_JAMMED;
    if (fault_page("feed") >= 0 && g_starts > fault_page("feed"))
        return SANE_STATUS_NO_DOCS;
    return p_start(h);
}
SANE_Status sane_fault_read(SANE_Handle h, SANE_Byte* d, SANE_Int m, SANE_Int* l) {
    /* Only the first read of the page whose start number equals N is cancelled, with zero length.
       The post-increment lets the following reads pass through. */
    if (g_reads_in_page++ == 0 && g_starts == fault_page("cancel")) {
        *l = 0;
        return SANE_STATUS_CANCELLED;
    }
    return p_read(h, d, m, l);
}
void sane_fault_cancel(SANE_Handle h) {
    p_cancel(h);
}
SANE_Status sane_fault_set_io_mode(SANE_Handle h, SANE_Bool m) {
    return p_set_io_mode(h, m);
}
SANE_Status sane_fault_get_select_fd(SANE_Handle h, SANE_Int* fd) {
    return p_get_select_fd(h, fd);
}
