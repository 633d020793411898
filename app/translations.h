#pragma once
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace app {

// Qt's own texts (the buttons of boxes, the file and font dialogs) in the
// language of `locale`, from the translations installed with Qt; null when
// there are none for it (English, or not installed).
std::unique_ptr<QTranslator> qtTranslator(const QLocale &locale);

} // namespace app
