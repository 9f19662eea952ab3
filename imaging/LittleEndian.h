#pragma once

#include <cstdint>
#include <vector>

// Little-endian fields of the file and memory layouts the readers and writers
// share (bitmap headers, icons, Targa, PCX), independent of the host's byte order.

inline uint16_t Get16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

inline uint32_t Get32(const uint8_t* P) {
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

inline void Put16(uint8_t* P, unsigned V) {
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
}

inline void Put16(std::vector<uint8_t>& B, unsigned V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}

inline void Put32(std::vector<uint8_t>& B, uint32_t V) {
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}
