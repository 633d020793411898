#include "tabs/editortab.h"

#include <QTextDocument>
#include <QVBoxLayout>

static quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

TEditorTab::TEditorTab(QWidget *parent) : QWidget(parent), Memo(new QPlainTextEdit(this)), Serial(nextSerial())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo);
    connect(Memo->document(), &QTextDocument::contentsChange, this, [this] { ++Revision; });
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

bool memoIsEmpty(const QPlainTextEdit *memo)
{
    return memo->document()->isEmpty();
}
