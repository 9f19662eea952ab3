#pragma once

// Movable global memory blocks, the TW_HANDLE of our TWAIN layer. The application and
// the source manager library allocate and free each other's blocks (capability
// containers, native images), so both use these inline functions over the C heap.
// A handle points to a small header followed by the block's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace twain {

struct TGlobalBlock {
    uint64_t Magic;
    size_t Size;
    uint32_t Locks;
    uint32_t Reserved;
    uint64_t Padding; // keeps the bytes 16-aligned
};
constexpr uint64_t kGlobalBlockMagic = 0x5356474C4F42414CULL;
static_assert(sizeof(TGlobalBlock) % 16 == 0);

// A zero-filled block of Size bytes, or nullptr when memory is short.
inline void* GlobalAlloc(size_t Size) {
    if (Size > SIZE_MAX - sizeof(TGlobalBlock))
        return nullptr;
    auto* b = static_cast<TGlobalBlock*>(std::calloc(1, sizeof(TGlobalBlock) + Size));
    if (!b)
        return nullptr;
    b->Magic = kGlobalBlockMagic;
    b->Size = Size;
    return b;
}

inline TGlobalBlock* GlobalHeader(void* Handle) {
    auto* b = static_cast<TGlobalBlock*>(Handle);
    return b && b->Magic == kGlobalBlockMagic ? b : nullptr;
}

// The block's bytes; nullptr for a null or foreign handle.
inline void* GlobalLock(void* Handle) {
    TGlobalBlock* b = GlobalHeader(Handle);
    if (!b)
        return nullptr;
    ++b->Locks;
    return b + 1;
}

inline void GlobalUnlock(void* Handle) {
    if (TGlobalBlock* b = GlobalHeader(Handle); b && b->Locks > 0)
        --b->Locks;
}

inline size_t GlobalSize(void* Handle) {
    TGlobalBlock* b = GlobalHeader(Handle);
    return b ? b->Size : 0;
}

inline void GlobalFree(void* Handle) {
    if (TGlobalBlock* b = GlobalHeader(Handle)) {
        b->Magic = 0;
        std::free(b);
    }
}

} // namespace twain
