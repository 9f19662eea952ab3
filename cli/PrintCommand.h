#pragma once

// snapvane-cli print FILE [--page N] [--printer NAME]
//   [--mode original|full-page|width|height|width-height|stretch]
//   [--width INCHES] [--height INCHES] [--left-margin INCHES] [--top-margin INCHES]
//   [--title TEXT]
// Argv[0] is the word "print". Reads page N (default 1) of FILE through the format
// registry and prints it on the queue NAME (default: the system's default printer) in
// a job of its own, orientation from the picture. Defaults: full-page, 5 × 5 inches,
// margins 0, no title. A missing printer, an unknown option or a bad number prints the
// error on standard error and exits 1.
int RunPrintCommand(int Argc, char** Argv);
