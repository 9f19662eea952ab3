// A libFuzzer target over one reader; FUZZ_ENTRY names its entry point.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzz::FUZZ_ENTRY(Data, Size);
}
