#pragma once
#include <QtGlobal>

#include <cstring>

namespace platform {

// Whether the four UTF-16 units at p are all ASCII and none is a line feed:
// the common run that an encoder can pass on as it is. *units gets them
// (the first in the low bits).
inline bool isPlainAsciiQuad(const char16_t *p, quint64 *units)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        w = quint64(p[0]) | quint64(p[1]) << 16 | quint64(p[2]) << 32 | quint64(p[3]) << 48;
    *units = w;
    if (w & 0xFF80FF80FF80FF80ULL)
        return false;
    // Every unit is below 0x80, so a unit of 0 after xor-ing with LF shows
    // as a borrow into its top bit.
    const quint64 x = w ^ 0x000A000A000A000AULL;
    return ((x - 0x0001000100010001ULL) & ~x & 0x8000800080008000ULL) == 0;
}

// The four units of a plain ASCII quad (isPlainAsciiQuad), first in the low
// bits, as four bytes in the same order.
inline quint32 packAsciiQuad(quint64 units)
{
    units = (units | units >> 8) & 0x0000FFFF0000FFFFULL;
    return quint32(units | units >> 16);
}

} // namespace platform
