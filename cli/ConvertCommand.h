#pragma once

// snapvane-cli convert IN OUT [--page N|--all] [--compression NAME] [--quality Q]
//                             [--display-gamma] [--format EXT]
// Argv[0] is the word "convert". Reads page N of IN (default 1) or every page, and
// writes OUT in the format of its extension; --all writes the further pages with
// append. IN or OUT "-" is standard input or output, in the format --format EXT names
// (for every "-"; an error when neither is "-"). --compression names a TIFF
// compression (none, packbits, g3, g3-2d, g4, zlib, jpeg, lzw, or the full texts);
// --quality sets the JPEG quality (also for JPEG-compressed TIFF). A PNG's samples are
// read as stored and its gAMA written back; --display-gamma corrects them for the
// screen as the viewer does, and the gAMA written is then the gamma they have after it.
// Errors go to standard error, exit code 1.
int RunConvertCommand(int Argc, char** Argv);
