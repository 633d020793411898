#pragma once
#include <QString>

class QPrinter;
class TEditorTab;

namespace view {

// Prints the tab's text as the edit shows it (wrapped lines as their pieces)
// in a monospace face of the tab's family; false with the reason when the
// printer fails.
bool printTab(const TEditorTab *tab, QPrinter *printer, QString *error);

} // namespace view
