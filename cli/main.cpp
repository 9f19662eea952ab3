// snapvane-cli: one subcommand per job; each lives in its own source.
#include "cli/RecordCommand.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "record") == 0)
        return RunRecordCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: snapvane-cli COMMAND ...\ncommands: record\n");
    return 1;
}
