/*
 * Loads Qt's qtbase catalogue for a locale and gives the caller ownership of the translator, which
 * is not installed here.
 */
#include "app/translations.h"

#include <QLibraryInfo>

namespace app {

std::unique_ptr<QTranslator> qtTranslator(const QLocale &locale)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace app
