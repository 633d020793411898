#pragma once
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <vector>

#include "files/fileform.h"
#include "tabs/document.h"
#include "tabs/memo.h"

#include "tabs/editbuffer.h"
class PieceTable;
class TextBuffer;
class TextFollower;
namespace pieces { struct TextContent; }

// A tab page: the edit that shows one Document, which it is made for and
// which outlives it. The tab's state is the document's; the accessors below
// read and set it, and stateChanged() tells of any change of it.
class TEditorTab : public QWidget
{
    Q_OBJECT
public:
    explicit TEditorTab(Document *document, QWidget *parent = nullptr);
    ~TEditorTab() override;

    TMemo *Memo;
    Document *doc() const { return FDocument; }
    // Its document's text. It follows the edit, into which every edit goes
    // (editBuffer()), but for the text a file or the store gives (takeText).
    const PieceTable *buffer() const { return FDocument->buffer(); }
    // The text of the edit, which holds the undo history.
    EditBuffer *editBuffer() const { return FEditBuffer; }
    // Puts a text read from a file or the store in place of the tab's: into
    // the document as it was read, and into the edit to show it; as one undo
    // step or without one.
    void takeText(std::vector<pieces::TextContent> parts, bool asUndoStep = false);
    // Puts `replacement` in place of each `length` characters at the given
    // positions (in order, none overlapping) as one undo step.
    void replaceEach(const QList<qsizetype> &positions, qsizetype length, QStringView replacement);
    // The text as it is now is the file's: undo back to it makes the tab
    // clean again.
    void markSaved();
    // Stops the document's text following the edit while it lives, for one
    // who fills both.
    TextFollower &follower() { return *FFollower; }
    // The widget that takes the keyboard for the tab.
    QWidget *editor() const { return Memo; }

    // The Edit menu's commands on the tab's edit.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    // The selection, as positions in the text (start <= end; equal with none).
    struct Selection
    {
        qsizetype start;
        qsizetype end;
    };
    Selection selection() const;
    bool hasSelection() const;
    QString selectedText() const;
    // Selects [start, end) and scrolls it into view.
    void select(qsizetype start, qsizetype end);
    // Puts the text in place of the selection as one undo step; the caret
    // ends behind it.
    void replaceSelection(QStringView text);
    // Puts the caret at a position of the text.
    void moveCaret(qsizetype position);
    void caretLineColumn(qsizetype *line, qsizetype *column) const;
    // The length of the selection in characters of the text.
    qsizetype selectionLength() const;

    // Where the edit is scrolled to.
    QPoint scrollPosition() const;
    void setScrollPosition(QPoint position);

    void setEditorFont(const QFont &font);
    QString fontFamily() const;
    void setWordWrap(bool wrap);
    // The lines as the edit shows them: with word wrap on, a wrapped line as
    // its pieces; without, each line of the text whole. No line follows a
    // final line break.
    QStringList shownLines() const;

    bool isDirty() const { return FDocument->isModified(); }
    // The file the tab is bound to; empty for a document never saved.
    QString filePath() const { return FDocument->filePath(); }
    // The name shown on the tab and in the title.
    QString baseName() const { return FDocument->displayName(); }
    // How the document is written to disk: what it was read in, or chosen.
    const files::FileForm &form() const { return FDocument->form(); }
    // The encoding's name, as shown and stored.
    QString encoding() const { return form().encodingName(); }
    int fontSize() const { return FDocument->zoom(); }
    // The program itself is putting text into the edit (see LoadingScope).
    bool isLoading() const { return FDocument->isLoading(); }

    void setDirty(bool ADirty) { FDocument->setModified(ADirty); }
    // The file no longer holds the text undo would come back to (it changed
    // or went): the tab is unsaved whatever undo does.
    void forgetSavedText();
    // Binds the tab to a file and names it after the file; with `AName`,
    // names it so instead (an untitled document: an empty path and its name).
    void setFilePath(const QString &APath, const QString &AName = QString()) { FDocument->setFilePath(APath, AName); }
    void setForm(const files::FileForm &AForm) { FDocument->setForm(AForm); }
    // The edit's font takes the size too.
    void setFontSize(int ASize) { FDocument->setZoom(ASize); }

    // Counts every change of the edit's content, the program's own included,
    // so a saved copy of the text can tell whether it is still current.
    quint64 revision() const { return FDocument->revision(); }

    // What the tab knows of its file on disk.
    const TDiskRecord &disk() const { return FDocument->disk(); }
    void setDisk(const TDiskRecord &ADisk) { FDocument->setDisk(ADisk); }

private:
    Document *FDocument;
    EditBuffer *FEditBuffer;
    std::unique_ptr<TextFollower> FFollower;

public:
    // Tells tabs apart for the life of the process (pointers get reused).
    const quint64 Serial;

signals:
    // Dirty, the path or name, the form, the font size or whether the
    // program is filling the edit has changed.
    void stateChanged();
    // The edit's own events, for the window.
    void textEdited();
    void wheelTurned(QWheelEvent *event);
    void keyReleased();
    void mouseReleased();
    void filesDropped(const QStringList &names);
    // Undo, Redo or Copy may have become available or gone.
    void editCommandsChanged();
    void selectionChanged();
};

// Marks a tab as being filled by the program for as long as it lives: the
// edit's changes meanwhile are not the user's. The tab may go away while it
// lives.
class LoadingScope
{
public:
    explicit LoadingScope(TEditorTab *tab);
    ~LoadingScope();
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;
    // A fill given up half way: the tab stays marked, so that its partial
    // text is never saved over the file.
    void keepMarked() { m_keep = true; }

private:
    QPointer<TEditorTab> m_tab;
    bool m_was;
    bool m_keep = false;
};
