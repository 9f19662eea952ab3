#pragma once

// snapvane-cli scan OUT.tif [--device NAME] [--pages N] [--resolution DPI]
//                           [--mode lineart|gray|color] [--feeder]
// snapvane-cli scan --list
// Argv[0] is the word "scan". Scans through TScanner with the source's dialog hidden and
// writes the pages into one TIFF file as the viewer's multi-page scan does (compression
// by pixel format). NAME is a source name as --list prints it; without --device the
// default source. --feeder without --pages scans until the feeder is empty; --pages N
// on the flatbed scans N times. One progress line per page on standard error. Errors
// (no scanner, unknown device, a jam or cancel part-way, fewer pages than asked for)
// go to standard error with exit code 1; pages already written stay in the file.
int RunScanCommand(int Argc, char** Argv);
