#include "platform/checksum.h"

#include <QtEndian>

namespace platform {

// MurmurHash64A: stable across machines and versions, and fast enough that
// checking a 10 MB text costs a few milliseconds. The length is compared too.
QByteArray checksum(const QByteArray &bytes)
{
    constexpr quint64 m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype len = bytes.size();
    quint64 h = m * quint64(len);
    const qsizetype blocks = len / 8;
    for (qsizetype i = 0; i < blocks; ++i) {
        quint64 k = qFromLittleEndian<quint64>(data + 8 * i);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const uchar *tail = data + 8 * blocks;
    switch (len & 7) {
    case 7: h ^= quint64(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= quint64(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= quint64(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= quint64(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= quint64(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= quint64(tail[1]) << 8; [[fallthrough]];
    case 1:
        h ^= quint64(tail[0]);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return QByteArray::number(h, 16).rightJustified(16, '0');
}

} // namespace platform
