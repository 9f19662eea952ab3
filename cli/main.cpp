// snapvane-cli: one subcommand per job; each lives in its own source.
#include "cli/AnnotationsCommand.h"
#include "cli/AppendCommand.h"
#include "cli/ApplyCommand.h"
#include "cli/ConvertCommand.h"
#include "cli/InfoCommand.h"
#include "cli/PrintCommand.h"
#include "cli/RecordCommand.h"
#include "cli/ScanCommand.h"

#include <cstdio>
#include <cstring>

// Dispatch looks only at the first argument, and the match is exact and case-sensitive. Each
// runner gets argc - 1 and argv + 1, so it sees its own subcommand name as argv[0] and its options
// after it.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "record") == 0)
        return RunRecordCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0)
        return RunInfoCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0)
        return RunConvertCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "apply") == 0)
        return RunApplyCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "append") == 0)
        return RunAppendCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "print") == 0)
        return RunPrintCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "annotations") == 0)
        return RunAnnotationsCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "scan") == 0)
        return RunScanCommand(argc - 1, argv + 1);
    // Reached when there is no argument or the first one is no known subcommand. The command list
    // goes to stderr and the exit status is 1.
    std::fprintf(stderr, "usage: snapvane-cli COMMAND ...\ncommands: record, info, convert, append, apply, print, scan, annotations\n");
    return 1;
}
