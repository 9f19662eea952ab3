#pragma once

// snapvane-cli record OUT --seconds S [--fps N] [--audio INDEX] [--no-cursor]
//                      [--uncompressed] [--rect L,T,R,B]
// Argv[0] is the word "record". Drives libzav_sv's exports the way the program does,
// prints the progress values and returns 0 once 100 arrives, 1 on bad arguments or
// when 100 has not arrived 60 seconds after the stop.
int RunRecordCommand(int Argc, char** Argv);
