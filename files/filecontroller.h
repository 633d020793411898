#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "files/diskstate.h"
#include "files/fileat.h"
#include "files/fileform.h"
#include "platform/savedebounce.h"
#include "tabs/editortab.h"
#include "tabs/tabfill.h"

class QFileSystemWatcher;
class QTimer;
class TabHost;

class PieceTable;

namespace files {

// Opening, saving and following the files of the tabs: reading a file into
// a tab (a large one on a thread of its own while events run), writing a
// tab's text back in its form, and noticing what other programs do to the
// files meanwhile.
class FileController : public QObject
{
    Q_OBJECT
public:
    explicit FileController(TabHost &host, QObject *parent = nullptr);

    // --- opening (files/opening.cpp)
    void openFile(const QString &path);
    // A file that does not exist is offered to be created.
    void openFileOrPrompt(const QString &path);
    // The same, with the caret put at the file's line and column once it is
    // in (also when it was open already).
    void openFileAtOrPrompt(const FileAt &file);
    // Opens the file with the caret at its place and the view scrolled so,
    // once its text is in.
    void openFileAt(const FileAt &file, QPoint scroll);
    void openChosenFiles();
    void openFiles(const QStringList &paths);
    // A session cache file's bytes, read back exactly as they were written.
    void loadCacheIntoTab(TEditorTab *tab, QByteArray bytes);
    // Sets the stored form on a restored tab, and again once its file,
    // waiting to be read, is in.
    void restoreFormChoice(TEditorTab *tab, const FormChoice &choice);
    // Large files opened while the window was being built, filled in once
    // it shows.
    bool hasFilesToFill() const { return !m_filesToFill.isEmpty(); }
    void fillFilesOpenedBeforeShowing();

    // --- saving (files/saving.cpp)
    bool saveTab(TEditorTab *tab, bool forceDialog);
    // Writes a tab's text, encoded as its form writes it; replaces the file
    // only when all was written. `written`, when given, gets the stamp of
    // the file written.
    bool saveText(const QString &path, const QByteArray &bytes, QString *error, FileStamp *written = nullptr);
    void saveAll();

    // --- other programs' changes (files/diskwatch.cpp)
    // A check soon: after `delayMs`, or (-1) once a burst of changes pauses.
    void scheduleDiskCheck(int delayMs = -1);
    // Looks whether other programs changed, replaced or removed the files of
    // the tabs, and follows them: a clean tab reloads, a dirty one in front
    // is asked about, a gone file leaves its tab unsaved.
    void checkFilesOnDisk();
    // File > Reload: the tab's file read again in place of its text (one
    // step Undo takes back); unsaved changes are asked about first.
    void reloadFromDisk(TEditorTab *tab);

private:
    using LoadEnd = TabFill::End;
    using LoadDone = std::function<void(LoadEnd, QString error)>;
    // Reads the file into the tab and calls `done` once the text is in, or
    // could not be read, or the load was abandoned (the tab or the window
    // closed meanwhile). A large file in a shown window fills in while
    // events run; anything else is read before this returns.
    // `asUndoStep`: the new text replaces the old as one step Undo takes back.
    // The tab records the file as read.
    void loadIntoTab(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done);
    bool mayFillInPieces(const TEditorTab *tab, qsizetype size) const;
    void fillInPieces(TEditorTab *tab, const QString &path, bool asUndoStep, const LoadDone &done);
    // `kinds`: what each line break was read as (files::decodeDocument).
    void putTextIntoTab(TEditorTab *tab, const QString &text, const QByteArray &kinds, bool asUndoStep = false);
    // A file going into the tab chosen for it, and how to undo that choice
    // when it cannot be read.
    struct OpeningFile
    {
        QPointer<TEditorTab> tab;
        QString path;
        QPointer<TEditorTab> previous; // the tab in front before
        bool reuse = false;            // the pristine tab took the file
        QString oldBaseName;
        std::shared_ptr<LoadingScope> waiting; // the tab waits, read-only, to be filled
        // What the session keeps of the tab's form, over the file's own.
        std::optional<FormChoice> restoredForm;
        bool recent = true; // opened by the user, not brought back by the session
        int line = 0;       // where the caret goes once the text is in (from 1; 0: nowhere)
        int column = 0;
        QPoint scroll;      // and where the view is scrolled to then
    };
    void openFile(const QString &path, int line, int column, QPoint scroll = {});
    // `then` runs once the file is in, or given up.
    void finishOpening(OpeningFile opening, const std::function<void()> &then = {});
    void closeUnreadTab(const OpeningFile &opening);

    static QString stillLoading();
    // The edit's text as the form writes it, taken out a piece at a time
    // straight into the encoder. *lossy: the ANSI code page had to put
    // question marks.
    static QByteArray encodeText(const PieceTable *text, const FileForm &form, bool *lossy = nullptr);
    // The save asked for while the tab `serial` filled, if one was: whether
    // with the dialog. It is asked for no longer.
    std::optional<bool> takeSaveWhenFilled(quint64 serial);

    void checkTabFile(TEditorTab *tab);
    // Looks again whether the tab's file can be written, and shows it when
    // that changed.
    void noteWritable(TEditorTab *tab);
    // Reads the tab's file again in place of its text, the caret and the
    // view kept where they still exist.
    // `notice` is shown once it is in.
    void reloadTab(TEditorTab *tab, const QString &notice = QString());
    void markFileGone(TEditorTab *tab);
    // Before a save over the tab's file: asks when another program changed
    // it since. False: leave the file alone.
    bool mayOverwrite(TEditorTab *tab);
    void rearmDiskWatch();
    void showStatusMessage(const QString &text);

    TabHost &m_host;
    QList<OpeningFile> m_filesToFill;
    // Saves asked for while a tab was filling, carried out once it is filled:
    // the tab's serial, and whether the save dialog was asked for.
    QHash<quint64, bool> m_saveWhenFilled;
    QFileSystemWatcher *m_diskWatcher = nullptr;
    QTimer *m_diskCheckTimer = nullptr;
    platform::SaveDebounce m_diskDebounce{150, 1000};
    bool m_checkingDisk = false; // a check, or a question about a file, is under way
    bool m_diskCheckAgain = false;
    QHash<QString, quint64> m_watchedInodes; // the file each watched path was armed on
};

// Puts the caret at line `line`, column `column` (from 1), each clamped to
// what the text has; nowhere for line 0.
void placeCaret(TEditorTab *tab, int line, int column);

} // namespace files
