#include "tabs/tabfill.h"

#include "files/documentloader.h"
#include "files/fileread.h"
#include "tabs/piecetable.h"
#include "tabs/textfollower.h"
#include "tabs/editengine.h"


#include <new>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The decoded text is gone once it is in the edit; glibc keeps such memory
// for later use unless asked to give it back.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

TabFill::TabFill(TEditorTab *tab, const QString &path, bool asUndoStep, std::function<bool()> goOn,
                 QObject *parent)
    : QObject(parent), m_tab(tab), m_path(path), m_asUndoStep(asUndoStep), m_goOn(std::move(goOn)),
      m_loader(new files::DocumentLoader(path, this)), m_before(tab->form())
{
    connect(m_loader, &files::DocumentLoader::pieceRead, this, &TabFill::takePiece);
    connect(m_loader, &files::DocumentLoader::finished, this, &TabFill::finish);
    connect(m_loader, &files::DocumentLoader::failed, this, &TabFill::giveUp);
}

TabFill::~TabFill() = default;

void TabFill::start()
{
    m_loading.emplace(m_tab);
    m_clock.start();
    m_tab->Memo->setReadOnly(true);
    if (!m_asUndoStep) { // the old text stays until the first piece takes its place
        setMemoText(m_tab->Memo, QString()); // caret at the start, no undo steps, unmodified
        m_tab->doc()->buffer()->setText(QString());
    }
    // The document takes the pieces as they were read, once all are in.
    m_tab->follower().pause();
    m_paused = true;
    m_loader->start();
}

void TabFill::takePiece(const pieces::TextContent &piece, bool restart, qint64 done, qint64 total)
{
    if (!m_tab || !m_goOn()) {
        end(End::Abandoned, QString());
        return;
    }
    const QString text = piece.text();
    if (restart)
        m_parts.clear();
    m_parts.push_back(piece);
    try {
        if (!m_filled) {
            m_tab->setDisk(TDiskRecord::of(m_loader->stamp()));
            if (m_asUndoStep) {
                replaceMemoText(m_tab->Memo, text);
            } else {
                setMemoText(m_tab->Memo, text); // the caret stays before it
                setMemoUndoEnabled(m_tab->Memo, false);
            }
        } else {
            // In the one step that replaced the text, when it is to be undone.
            appendMemoPiece(m_tab->Memo, text, restart, m_asUndoStep);
        }
    } catch (const std::bad_alloc &) {
        giveUp(files::notEnoughMemory(m_path));
        return;
    }
    m_filled = true;
    if (m_clock.elapsed() >= 500)
        emit progress(int(total ? done * 100 / total : 100));
}

void TabFill::finish(const files::FileForm &form)
{
    if (!m_tab || !m_goOn()) {
        end(End::Abandoned, QString());
        return;
    }
    m_tab->setDisk(TDiskRecord::of(m_loader->stamp()));
    setMemoUndoEnabled(m_tab->Memo, true);
    PieceTable *text = m_tab->doc()->buffer();
    try {
        text->setContent(std::exchange(m_parts, {}), m_asUndoStep);
    } catch (const std::bad_alloc &) {
        giveUp(files::notEnoughMemory(m_path));
        return;
    }
    resumeFollowing();
    m_tab->markSaved();
    m_tab->Memo->setReadOnly(false);
    releaseFreedMemory();
    m_tab->setForm(files::withChoicesMadeMeanwhile(form, m_before, m_tab->form()));
    end(End::Loaded, QString());
}

// The tab as it was before the fill, its half text gone: a reload takes
// back the one step that was replacing the old text, an open empties it.
void TabFill::giveUp(const QString &error)
{
    if (!m_tab || !m_goOn()) {
        end(End::Abandoned, QString());
        return;
    }
    m_parts.clear();
    if (m_filled && m_asUndoStep) {
        dropLastMemoStep(m_tab->Memo);
    } else if (m_filled) {
        setMemoText(m_tab->Memo, QString());
        setMemoUndoEnabled(m_tab->Memo, true);
    }
    end(End::Failed, error);
}

void TabFill::resumeFollowing()
{
    if (m_tab && std::exchange(m_paused, false))
        m_tab->follower().resume();
}

void TabFill::end(End how, const QString &error)
{
    if (std::exchange(m_ended, true))
        return;
    resumeFollowing();
    if (how == End::Abandoned)
        m_loading->keepMarked(); // the tab may be gone; a live one stays read-only
    m_loading.reset();
    deleteLater();
    emit ended(how, error);
}
