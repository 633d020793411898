#pragma once
#include <QString>

// Case folding of the 26 ASCII letters only: accented and non-Latin letters
// keep their case, and the length never changes, so positions stay valid.
namespace platform {

inline QChar foldAsciiChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

inline QString foldAscii(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        c = foldAsciiChar(c);
    return out;
}

inline bool sameTextAscii(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAsciiChar(a[i]) != foldAsciiChar(b[i]))
            return false;
    return true;
}

// Whether two full paths name one document: exactly equal where file names
// are case-sensitive (Linux and other Unix systems), equal but for the case
// of ASCII letters on Windows and macOS.
inline bool samePath(const QString &a, const QString &b)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return sameTextAscii(a, b);
#else
    return a == b;
#endif
}

} // namespace platform
