#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Feeds SaneFramesToDib frames built from Data: a byte with the frame count (1..3) and
// the bit count, then per frame 8 bytes of parameters (kind, depth, bytes per line,
// pixels per line, lines; lines 0xFFFF means unknown) and a share of the rest as its
// bytes. Refusals are expected; crashes and reads out of bounds are the faults.
void FuzzSaneFrames(const uint8_t* Data, size_t Size);

// Inputs that describe well-formed pages of every kind, for seeding and replay.
std::vector<std::vector<uint8_t>> SaneFrameSeeds();
