#pragma once
#include <QIcon>

class QWidget;

namespace view {

// Help > About: the program's name, version and picture, until closed.
void showAbout(QWidget *parent, const QIcon &icon);

} // namespace view
