#pragma once

// snapvane-cli info FILE, or snapvane-cli info - --format EXT for standard input
// Argv[0] is the word "info". Prints one "key: value" line each: class, width, height,
// format, xdpi, ydpi, pages, palette entries, and for TIFF the compression and the
// annotations of tag 40000 when present. Errors go to standard error, exit code 1.
int RunInfoCommand(int Argc, char** Argv);
