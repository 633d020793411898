#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// When the session store cannot be written and the program must end without
// asking (the desktop session ends, a signal), unsaved text goes to a folder
// of its own instead of being lost, and the next start points it out.
namespace session {

struct RescuedTab
{
    QString name; // the tab's name, made into a file name
    QString text; // the edit's text
};

// Where rescue folders are made, first choice first: the per-user state
// folder's Quillet/, then the temporary folder (shared, so each rescue
// folder there carries the user's id).
QStringList rescuePlaces();

// Writes each tab's text (UTF-8, CR LF) into a new owner-only folder
// "rescue-<time>-<random>" under the first place that takes it. Returns the
// folder, or an empty string and the error.
QString rescueTabs(const QList<RescuedTab> &tabs, const QDateTime &now, QString *error);

// Rescue folders of this user that were not yet pointed out; after this
// call they count as pointed out.
QStringList takeRescueFoldersToTell();

} // namespace session
