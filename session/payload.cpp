#include "session/payload.h"

#include "platform/textlines.h"

#include <QStringDecoder>

namespace session {

std::optional<QStringList> payloadPaths(const QByteArray &payload)
{
    if (payload.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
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
