#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "files/fileform.h"
#include "tabs/editortab.h"

namespace files { class DocumentLoader; }
namespace pieces { struct TextContent; }

// Puts a large file's text into a tab while the events run: the file is
// read and decoded on a thread of its own (files::DocumentLoader) and each
// piece goes into the edit in a turn of the event loop of its own. The tab
// is read-only and loading meanwhile. `goOn` is asked before each piece; a
// false gives the load up (the tab then stays marked loading, so its part
// of the text is never saved over the file).
class TabFill : public QObject
{
    Q_OBJECT
public:
    enum class End { Loaded, Failed, Abandoned };
    // `asUndoStep`: the new text replaces the old as one step Undo takes back.
    TabFill(TEditorTab *tab, const QString &path, bool asUndoStep, std::function<bool()> goOn,
            QObject *parent = nullptr);
    ~TabFill() override;
    void start();

signals:
    // How far the fill has come, in percent, once it takes long enough to
    // tell.
    void progress(int percent);
    // Once; the fill is deleted later. On Loaded the tab holds the file's
    // text, unmodified and editable, in the form it was read in (or the
    // encoding or break chosen meanwhile).
    void ended(TabFill::End end, const QString &error);

private:
    void takePiece(const pieces::TextContent &piece, bool restart, qint64 done, qint64 total);
    void finish(const files::FileForm &form);
    void giveUp(const QString &error);
    void end(End how, const QString &error);
    void resumeFollowing();

    QPointer<TEditorTab> m_tab;
    QString m_path;
    bool m_asUndoStep;
    std::function<bool()> m_goOn;
    files::DocumentLoader *m_loader;
    files::FileForm m_before;
    std::optional<LoadingScope> m_loading;
    QElapsedTimer m_clock;
    bool m_filled = false; // a piece is in
    // The pieces as read, for the document once all are in.
    std::vector<pieces::TextContent> m_parts;
    bool m_paused = false;
    bool m_ended = false;
};
