#pragma once

// snapvane-cli annotations IN [--page N]           the marks, one line each
// snapvane-cli annotations IN [--page N] --raw     the stored annotation string exactly
// snapvane-cli annotations IN [--page N] --set STRING OUT
//     OUT (TIFF) holds IN's image and STRING, once the string reads without error
// snapvane-cli annotations IN [--page N] --burn OUT
//     OUT holds IN's image with the marks drawn into its pixels, without the string
// Argv[0] is the word "annotations". A file without marks lists nothing. Errors go to
// standard error with exit code 1, and then nothing is written.
int RunAnnotationsCommand(int Argc, char** Argv);
