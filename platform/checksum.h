#pragma once
#include <QByteArray>

namespace platform {

// A checksum of bytes, in hex. It never changes: the session store keeps
// such sums, and stays readable by later versions.
QByteArray checksum(const QByteArray &bytes);

} // namespace platform
