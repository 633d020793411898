/*
 * Turns the bytes of a message into file names, or into files with places, by running the second
 * parse on the first one's lines. Nothing is returned in part: one bad byte or line makes the
 * result nullopt. An empty payload gives an empty list instead.
 */
#include "session/payload.h"

#include "platform/textlines.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace session {

std::optional<QStringList> payloadPaths(const QByteArray &payload)
{
    if (payload.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoding, so hasError() means something only
    // after it.
    const QString text = decoder.decode(payload);
    if (decoder.hasError())
        return std::nullopt;
    QStringList paths;
    platform::forEachLine(text, [&](QStringView line) {
        if (!platform::isBlank(line))
            paths.append(line.toString());
    });
    return paths;
}

} // namespace session

namespace session {

namespace {

// A place number as sent: too large for an int reads as the largest.
int placeNumber(QStringView digits)
{
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    // The caller's pattern lets only digits in, so !ok means overflow. 3000000000 parses but
    // exceeds an int, and becomes 2147483647.
    return !ok || value > qulonglong(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(value);
}

} // namespace

std::optional<QList<files::FileAt>> placedPayloadFiles(const QByteArray &payload)
{
    const std::optional<QStringList> lines = payloadPaths(payload);
    if (!lines)
        return std::nullopt;
    // Only the first two colons separate: "12:5:a:b" gives 12, 5 and "a:b".
    static const QRegularExpression placed(QStringLiteral("^([0-9]+):([0-9]+):(.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<files::FileAt> named;
    for (const QString &line : *lines) {
        const QRegularExpressionMatch match = placed.match(line);
        if (!match.hasMatch())
            return std::nullopt;
        named.append({match.captured(3), placeNumber(match.capturedView(1)), placeNumber(match.capturedView(2))});
    }
    return named;
}

} // namespace session
