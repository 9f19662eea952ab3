// libFuzzer target over SaneFramesToDib.
#include "FuzzSaneFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    FuzzSaneFrames(Data, Size);
    return 0;
}
