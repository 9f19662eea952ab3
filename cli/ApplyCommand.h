#pragma once

// snapvane-cli apply IN OUT OPERATION [ARGS]
// Argv[0] is the word "apply". Reads IN through the format registry, applies one
// transform with its parameters and writes OUT through the registry. Operations:
//   rotate ANGLE [--background RRGGBB]        flip-horizontal, flip-vertical
//   crop LEFT TOP RIGHT BOTTOM [--coordinates] (margins unless --coordinates)
//   resize WIDTH HEIGHT [--filter NAME] [--format FORMAT]
//          (filtered with --filter, else a nearest-neighbour stretch)
//   sharpen [FACTOR]   smooth [FACTOR]   edge   emboss
//   convolve A1 A2 A3 B1 B2 B3 C1 C2 C3 DIVISOR
//   antialias [WIDTH HEIGHT]   negative   brightness PERCENT
//   contrast [FACTOR] [--decrease]   gamma GAMMA
//   grey [--weights R G B] [--format FORMAT]
//   format FORMAT [--dither] [--quantize]
// FORMAT is one of ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256,
// ifTrueColor. A PNG's samples are read as stored and its gAMA written back, unless
// --display-gamma corrects them for the screen as the viewer does (the gAMA written is
// then the gamma they have after it). Errors go to standard error, exit code 1.
int RunApplyCommand(int Argc, char** Argv);
