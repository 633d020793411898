#include "session/payload.h"

#include <QStringDecoder>

namespace session {

static bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

std::optional<QStringList> payloadPaths(const QByteArray &payload)
{
    if (payload.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(payload);
    if (decoder.hasError())
        return std::nullopt;
    QStringList paths;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        if (!isBlankLine(line))
            paths.append(line.toString());
        start = end;
        if (start < n && text[start] == u'\r')
            ++start;
        if (start < n && text[start] == u'\n')
            ++start;
    }
    return paths;
}

} // namespace session
