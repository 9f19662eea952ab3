#pragma once

// snapvane-cli append TARGET IN [--page N]
// Argv[0] is the word "append". Adds page N (default 1) of IN as a further page of the
// existing TARGET (TIFF; DCX and PDF once they exist). Errors go to standard error,
// exit code 1; a failed append leaves TARGET as it was.
int RunAppendCommand(int Argc, char** Argv);
