#include "tabs/editortab.h"

#include "tabs/tabviews.h"
#include "view/wraprule.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

static quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

TEditorTab::TEditorTab(QWidget *parent) : QWidget(parent), Memo(new TMemo(this)), Serial(nextSerial())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
    Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(Memo->document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
        ++Revision;
        if (added >= view::kLongRun && !FIsLoading) // the program's own writes fit the mode themselves
            checkLongRuns(pos, added);
    });
}

void TEditorTab::setDirty(bool ADirty)
{
    if (FDirty == ADirty)
        return;
    FDirty = ADirty;
    emit stateChanged();
}

void TEditorTab::setFilePath(const QString &APath, const QString &AName)
{
    const QString name = AName.isEmpty() ? tabs::fileNamePart(APath) : AName;
    if (FFilePath == APath && FBaseName == name)
        return;
    FFilePath = APath;
    FBaseName = name;
    emit stateChanged();
}

void TEditorTab::setEncoding(const QString &AEncoding)
{
    if (FEncoding == AEncoding)
        return;
    FEncoding = AEncoding;
    emit stateChanged();
}

void TEditorTab::setFontSize(int ASize)
{
    if (FFontSize == ASize)
        return;
    FFontSize = ASize;
    QFont font = Memo->font();
    font.setPointSize(ASize);
    Memo->setFont(font);
    emit stateChanged();
}

void TEditorTab::setLoading(bool ALoading)
{
    if (FIsLoading == ALoading)
        return;
    FIsLoading = ALoading;
    emit stateChanged();
}

LoadingScope::LoadingScope(TEditorTab *tab) : m_tab(tab), m_was(tab->isLoading())
{
    tab->setLoading(true);
}

LoadingScope::~LoadingScope()
{
    if (m_tab && !m_keep)
        m_tab->setLoading(m_was);
}

void TEditorTab::fitWrapModeTo(QStringView text)
{
    Memo->setWordWrapMode(view::hasLongUnbrokenRun(text) ? QTextOption::WrapAnywhere
                                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TEditorTab::fitWrapModeTo(const QList<QString> &pieces)
{
    const bool longRuns = std::any_of(pieces.cbegin(), pieces.cend(),
                                      [](const QString &piece) { return view::hasLongUnbrokenRun(piece); });
    Memo->setWordWrapMode(longRuns ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TEditorTab::checkLongRuns(int pos, int added)
{
    QTextDocument *doc = Memo->document();
    const int end = doc->characterCount() - 1;
    const bool whole = pos == 0 && added >= end;
    QTextCursor range(doc);
    range.setPosition(qMax(0, pos - int(view::kLongRun)));
    range.setPosition(qMin(end, pos + added + int(view::kLongRun)), QTextCursor::KeepAnchor);
    QString around = range.selectedText();
    around.replace(QChar::ParagraphSeparator, u'\n');
    const bool longRuns = view::hasLongUnbrokenRun(around);
    if (longRuns)
        Memo->setWordWrapMode(QTextOption::WrapAnywhere);
    else if (whole)
        Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString memoText(const QPlainTextEdit *memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void setMemoText(QPlainTextEdit *memo, const QString &text)
{
    memo->setPlainText(text);
}

QString memoSelectedText(const QPlainTextEdit *memo)
{
    QString text = memo->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

int memoTextPosition(const QPlainTextEdit *, int documentPosition)
{
    return documentPosition;
}

int memoDocumentPosition(const QPlainTextEdit *, int textPosition)
{
    return textPosition;
}

void replaceMemoText(QPlainTextEdit *memo, const QString &text)
{
    QTextCursor cursor(memo->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
}

bool memoIsEmpty(const QPlainTextEdit *memo)
{
    return memo->document()->isEmpty();
}
