// The document's own text through the real window, as a user meets it: the
// dirty mark, line breaks kept as read, the document's text against the
// edit's, saves and the store.
#include "windowfixture.h"

#include "files/loadchunks.h"
#include "files/textcodec.h"
#include "tabs/editbuffer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <cstdio>

class TestFidelity : public QObject
{
    Q_OBJECT
    WindowFixture f;

    TEditorTab *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = f.file(name);
        writeBytes(path, bytes);
        f.w->OpenFileInTab(path);
        f.waitForLoads();
        return f.tabNamed(name);
    }
    static void replaceByRename(const QString &path, const QByteArray &bytes)
    {
        const QString temporary = path + QStringLiteral(".other~");
        writeBytes(temporary, bytes);
        QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
    }
    // The document's text and the edit's must be one text.
    static bool sameText(TEditorTab *tab)
    {
        const QString doc = tab->buffer()->text();
        const QString edit = tab->editBuffer()->text();
        if (doc != edit)
            qWarning("document %s\nedit     %s", qPrintable(doc.toUtf8().toPercentEncoding()),
                     qPrintable(edit.toUtf8().toPercentEncoding()));
        return doc == edit;
    }
    void save() { QTest::keyClick(f.w.get(), Qt::Key_S, Qt::ControlModifier); }
    void undo() { f.menu({QStringLiteral("Edit"), QStringLiteral("Undo")}); }
    void redo() { f.menu({QStringLiteral("Edit"), QStringLiteral("Redo")}); }
    QWidget *findWindow() const { return f.w->findChild<QWidget *>(QStringLiteral("findWindow")); }
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
    }
    void replaceAll(const QString &find, const QString &with)
    {
        f.menu({QStringLiteral("Edit"), QStringLiteral("Replace...")});
        QTRY_VERIFY(findWindow() && findWindow()->isVisible());
        typeInto(f.findPart<QLineEdit>(QStringLiteral("findWhat")), find);
        typeInto(f.findPart<QLineEdit>(QStringLiteral("replaceWith")), with);
        QTest::mouseClick(f.findPart<QPushButton>(QStringLiteral("replaceAll")), Qt::LeftButton);
        QTest::mouseClick(f.findPart<QPushButton>(QStringLiteral("closeFind")), Qt::LeftButton);
    }
    // Puts the caret at a position of the text, as a click would.
    void caretTo(TEditorTab *tab, qsizetype at) { tab->moveCaret(at); }

private slots:
    void init() { f.start(); }
    void cleanup() { f.w.reset(); }

    // --- the dirty mark

    // Typed, then the file changed and the user kept the text: Undo back to
    // the text once saved is not the file's text any more.
    void keptOverAChangedFileUndoStaysDirty()
    {
        TEditorTab *doc = open("doc.txt", "file text");
        QTest::keyClicks(doc->Memo, "typed ");
        QVERIFY(doc->isDirty());
        f.prompts->askAnswers = {QMessageBox::No}; // keep my text
        replaceByRename(f.file("doc.txt"), "their text");
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        QVERIFY(doc->isDirty());
        for (int i = 0; i < 6; ++i)
            doc->undo(); // Ctrl+Z until nothing is left to undo
        QCOMPARE(doc->buffer()->text(), QStringLiteral("file text"));
        QCOMPARE(readBytes(f.file("doc.txt")), QByteArray("their text"));
        QVERIFY2(doc->isDirty(), "the tab says clean while the file holds another text");
    }

    // The same, then the window closes and opens again: the text the tab
    // showed as saved is in no file and does not come back.
    void keptOverAChangedFileUndoThenRestart()
    {
        TEditorTab *doc = open("doc.txt", "my text");
        QTest::keyClicks(doc->Memo, "typed ");
        f.prompts->askAnswers = {QMessageBox::No}; // keep my text
        replaceByRename(f.file("doc.txt"), "their text");
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts->count("ask"), 1, 10000);
        for (int i = 0; i < 6; ++i)
            doc->undo();
        QCOMPARE(doc->buffer()->text(), QStringLiteral("my text"));
        f.closeWindow();
        f.start({}, true);
        bool found = false;
        for (TEditorTab *t : f.w->EditorTabs())
            found = found || t->buffer()->text() == QStringLiteral("my text");
        QVERIFY2(found, "the text the tab showed is gone after a restart");
    }

    // Typed, then the file was deleted: Undo back to the saved text leaves
    // a text that no file holds.
    void goneFileUndoStaysDirty()
    {
        TEditorTab *doc = open("doc.txt", "kept text");
        QTest::keyClicks(doc->Memo, "typed ");
        QVERIFY(QFile::remove(f.file("doc.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->statusBar()->currentMessage().contains("no longer exists"), 10000);
        for (int i = 0; i < 6; ++i)
            doc->undo();
        QCOMPARE(doc->buffer()->text(), QStringLiteral("kept text"));
        QVERIFY2(doc->isDirty(), "the tab says clean while its file is gone");
    }

    // The same, then the window closes and opens again: the text must come back.
    void goneFileUndoThenRestartKeepsTheText()
    {
        TEditorTab *doc = open("doc.txt", "only copy");
        QTest::keyClicks(doc->Memo, "typed ");
        QVERIFY(QFile::remove(f.file("doc.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(f.w->statusBar()->currentMessage().contains("no longer exists"), 10000);
        for (int i = 0; i < 6; ++i)
            doc->undo();
        f.closeWindow();
        f.start({}, true);
        bool found = false;
        for (TEditorTab *t : f.w->EditorTabs())
            found = found || t->buffer()->text() == QStringLiteral("only copy");
        QVERIFY2(found, "the only copy of the text is gone after a restart");
    }

    // --- line breaks kept as read

    // Replace All changes only the lines it replaces in.
    void replaceAllKeepsTheBreaksOfOtherLines()
    {
        TEditorTab *doc = open("mixed.txt", "one\r\ntwo\nthree\nfoo\n");
        replaceAll("foo", "bar");
        QCOMPARE(doc->buffer()->text(), QStringLiteral("one\ntwo\nthree\nbar\n"));
        save();
        QCOMPARE(readBytes(f.file("mixed.txt")), QByteArray("one\r\ntwo\nthree\nbar\n"));
    }

    // Replace All, then Undo: the text is the file's again, breaks and all.
    void replaceAllUndoneThenSavedIsTheFile()
    {
        const QByteArray bytes = "foo\r\ntwo\nthree\nfoo\n";
        TEditorTab *doc = open("mixed.txt", bytes);
        replaceAll("foo", "bar");
        undo();
        QVERIFY(!doc->isDirty());
        save();
        QCOMPARE(readBytes(f.file("mixed.txt")), bytes);
    }

    // A reload (changed on disk) undone brings back the text as it was read.
    void reloadUndoneThenSavedIsTheOldFile()
    {
        const QByteArray bytes = "one\r\ntwo\nthree\n";
        TEditorTab *doc = open("mixed.txt", bytes);
        replaceByRename(f.file("mixed.txt"), "other\n");
        QTRY_COMPARE_WITH_TIMEOUT(doc->buffer()->text(), QStringLiteral("other\n"), 10000);
        undo();
        QCOMPARE(doc->buffer()->text(), QStringLiteral("one\ntwo\nthree\n"));
        save();
        QCOMPARE(readBytes(f.file("mixed.txt")), bytes);
    }

    // Typing in one line and undoing it leaves every break as read.
    void typingUndoneLeavesTheBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("typed");
        QTest::newRow("crlf among lf, first line") << QByteArray("ab\r\ncd\nef\n") << 1 << "xyz";
        QTest::newRow("lone cr among lf, at the break") << QByteArray("ab\rcd\nef\n") << 2 << "q";
        QTest::newRow("lf among crlf, after the break") << QByteArray("ab\r\ncd\nef\r\n") << 3 << "q";
        QTest::newRow("return typed") << QByteArray("ab\r\ncd\nef\n") << 2 << "\n";
    }
    void typingUndoneLeavesTheBreaks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, at);
        QFETCH(QString, typed);
        TEditorTab *doc = open("mixed.txt", bytes);
        caretTo(doc, at);
        if (typed == "\n")
            QTest::keyClick(doc->Memo, Qt::Key_Return);
        else
            QTest::keyClicks(doc->Memo, typed);
        QVERIFY(sameText(doc));
        for (int i = 0; i < 5; ++i)
            doc->undo();
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty());
        save();
        QCOMPARE(readBytes(f.file("mixed.txt")), bytes);
    }

    // A kept break deleted and the deletion undone is the break as read.
    void deletedBreakUndone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("key");
        QTest::newRow("backspace over crlf among lf") << QByteArray("ab\r\ncd\nef\n") << 3 << int(Qt::Key_Backspace);
        QTest::newRow("delete of a lone cr among lf") << QByteArray("ab\rcd\nef\n") << 2 << int(Qt::Key_Delete);
        QTest::newRow("backspace over lf among crlf") << QByteArray("ab\r\ncd\nef\r\ngh\r\n") << 6 << int(Qt::Key_Backspace);
    }
    void deletedBreakUndone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, at);
        QFETCH(int, key);
        TEditorTab *doc = open("mixed.txt", bytes);
        caretTo(doc, at);
        QTest::keyClick(doc->Memo, Qt::Key(key));
        doc->undo();
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty()); // clean: the text is the file's
        save();
        QCOMPARE(readBytes(f.file("mixed.txt")), bytes);
    }


    // CR pasted: a line break like any other, in the document and the edit.
    void pastedCarriageReturns()
    {
        TEditorTab *doc = open("p.txt", "ab\ncd\n");
        caretTo(doc, 1);
        QApplication::clipboard()->setText(QStringLiteral("1\r2\r\n3\n"));
        doc->paste();
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("p.txt")), QByteArray("a1\n2\n3\nb\ncd\n"));
    }

    // Text committed by an input method with breaks of every sort: the
    // texts agree, and the break that ended the line still ends it.
    void inputMethodCommitsOddBreaks_data()
    {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QByteArray>("want");
        QTest::newRow("plain") << "12" << QByteArray("a12b\r\ncd\nef\n");
        QTest::newRow("LF") << "1\n2" << QByteArray("a1\n2b\r\ncd\nef\n");
        QTest::newRow("CR") << "1\r2" << QByteArray("a1\n2b\r\ncd\nef\n");
        QTest::newRow("U+2029") << QStringView(u"1\u20292").toString() << QByteArray("a1\n2b\r\ncd\nef\n");
        QTest::newRow("U+FDD0") << QStringView(u"1\uFDD02").toString() << QByteArray("a1\n2b\r\ncd\nef\n");
        QTest::newRow("U+2028") << QStringView(u"1\u20282").toString() << QByteArray("a1\xE2\x80\xA8" "2b\r\ncd\nef\n");
    }
    void inputMethodCommitsOddBreaks()
    {
        QFETCH(QString, commit);
        QFETCH(QByteArray, want);
        TEditorTab *doc = open("im.txt", "ab\r\ncd\nef\n");
        caretTo(doc, 1);
        QInputMethodEvent event;
        event.setCommitString(commit);
        QCoreApplication::sendEvent(doc->Memo, &event);
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("im.txt")), want);
    }

    // An input method's preedit shown and taken back changes no text: the
    // line's break is as read and the tab clean.
    void preeditShownAndCancelled()
    {
        const QByteArray bytes = "ab\r\ncd\nef\n";
        TEditorTab *doc = open("pre.txt", bytes);
        caretTo(doc, 1);
        QInputMethodEvent preedit(QStringLiteral("ka"), {});
        QCoreApplication::sendEvent(doc->Memo, &preedit);
        QInputMethodEvent cancel(QString(), {});
        QCoreApplication::sendEvent(doc->Memo, &cancel);
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty());
        save();
        QCOMPARE(readBytes(f.file("pre.txt")), bytes);
    }

    // Lines pasted into a line: the break that ended it still ends it, as read.
    void pasteOfLinesKeepsTheLinesBreak_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("want");
        QTest::newRow("one line") << "12" << QByteArray("a12b\r\ncd\nef\n");
        QTest::newRow("two lines") << "1\n2" << QByteArray("a1\n2b\r\ncd\nef\n");
        QTest::newRow("ends in a break") << "1\n" << QByteArray("a1\nb\r\ncd\nef\n");
    }
    void pasteOfLinesKeepsTheLinesBreak()
    {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, want);
        TEditorTab *doc = open("p.txt", "ab\r\ncd\nef\n");
        caretTo(doc, 1);
        QApplication::clipboard()->setText(pasted);
        doc->paste();
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("p.txt")), want);
    }

    // Zoom, a font, word wrap: no change of the text, no break rewritten.
    void viewChangesLeaveTheBreaks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("zoom in") << "zoom";
        QTest::newRow("font") << "font";
        QTest::newRow("word wrap") << "wrap";
    }
    void viewChangesLeaveTheBreaks()
    {
        QFETCH(QString, how);
        const QByteArray bytes = "ab\r\ncd\nef\rgh\n";
        TEditorTab *doc = open("v.txt", bytes);
        const quint64 revision = doc->revision();
        if (how == "zoom") {
            QTest::keyClick(f.w.get(), Qt::Key_Equal, Qt::ControlModifier);
            QTest::keyClick(f.w.get(), Qt::Key_Equal, Qt::ControlModifier);
        } else if (how == "font") {
            f.prompts->fontAnswer = QStringLiteral("Monospace");
            f.menu({QStringLiteral("Format"), QStringLiteral("Font...")});
        } else {
            for (QAction *a : f.w->findChildren<QAction *>())
                if (a->text().remove(u'&') == QStringLiteral("Word Wrap"))
                    a->trigger();
        }
        QCOMPARE(doc->revision(), revision);
        save();
        QCOMPARE(readBytes(f.file("v.txt")), bytes);
    }

    // --- the store and kept breaks



    // --- large files filled in pieces

    // Mixed breaks in a file read in pieces: one line edited, the rest as read.
    void largeMixedFileEditedInTheMiddle_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("ANSI") << "ANSI";
        QTest::newRow("UTF-16 LE") << "UTF-16 LE";
    }
    void largeMixedFileEditedInTheMiddle()
    {
        QFETCH(QString, encoding);
        QString text;
        for (int i = 0; text.size() < 3 * files::kLoadChunk; ++i)
            text += QStringLiteral("line %1 caf\u00E9").arg(i) + (i % 7 == 3 ? "\r\n" : i % 11 == 5 ? "\r" : "\n");
        auto encode = [&](const QString &t) {
            if (encoding == "UTF-8")
                return t.toUtf8();
            if (encoding == "ANSI")
                return t.toLatin1();
            QByteArray b("\xFF\xFE");
            b.append(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
            return b;
        };
        const QByteArray bytes = encode(text);
        TEditorTab *doc = open("big.txt", bytes);
        QCOMPARE(doc->encoding(), encoding);
        QVERIFY(sameText(doc));
        // the middle line
        const qsizetype middle = doc->buffer()->lineStart(doc->buffer()->lineCount() / 2);
        caretTo(doc, middle);
        QTest::keyClicks(doc->Memo, "EDIT");
        QVERIFY(sameText(doc));
        save();
        QVERIFY(!doc->isDirty());
        // the same place in the original
        qsizetype at = 0;
        for (qsizetype line = 0, target = doc->buffer()->lineCount() / 2; line < target; ++line) {
            const qsizetype cr = text.indexOf(u'\r', at), lf = text.indexOf(u'\n', at);
            qsizetype brk = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
            at = brk + (text.mid(brk, 2) == "\r\n" ? 2 : 1);
        }
        QString want = text;
        want.insert(at, QStringLiteral("EDIT"));
        QVERIFY2(readBytes(f.file("big.txt")) == encode(want), "other lines than the one edited changed");
        // undo back to the file's text, saved again: the file as it was
        doc->undo();
        QVERIFY(sameText(doc));
        save();
        QVERIFY(readBytes(f.file("big.txt")) == bytes);
    }

    // Every line of a large UTF-8 file without a mark begins with U+FEFF, so
    // a piece read begins with one: it stays a character of the text.
    void byteOrderMarksAtPieceStarts()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < 3 * files::kLoadChunk; ++i)
            bytes += "x\xEF\xBB\xBF" "line " + QByteArray::number(i) + "\n\xEF\xBB\xBF";
        TEditorTab *doc = open("bom.txt", bytes);
        QCOMPARE(doc->encoding(), QStringLiteral("UTF-8"));
        QCOMPARE(doc->buffer()->text().count(QChar(0xFEFF)), bytes.count("\xEF\xBB\xBF"));
        QVERIFY(sameText(doc));
        save();
        QVERIFY(readBytes(f.file("bom.txt")) == bytes);
    }

    // Keys and Replace All while a large file fills in: nothing goes into
    // the text, and once it is in the two texts agree.
    void keysDuringAFillAreRefused()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < 8 * files::kLoadChunk; ++i)
            bytes += "line " + QByteArray::number(i) + (i % 5 ? "\n" : "\r\n");
        writeBytes(f.file("big.txt"), bytes);
        f.w->OpenFileInTab(f.file("big.txt"));
        TEditorTab *doc = f.tabNamed("big.txt");
        QVERIFY(doc);
        int keys = 0;
        while (doc->isLoading() && keys < 200) {
            QTest::keyClicks(doc->Memo, "zz");
            QTest::keyClick(doc->Memo, Qt::Key_Return);
            QTest::keyClick(doc->Memo, Qt::Key_Backspace);
            QTest::keyClick(doc->Memo, Qt::Key_Z, Qt::ControlModifier);
            QTest::qWait(1);
            ++keys;
        }
        f.waitForLoads();
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty());
        save();
        QVERIFY(readBytes(f.file("big.txt")) == bytes);
    }

    // Closing tabs while they fill, many at once: no crash, the others whole.
    void closingTabsWhileTheyFill()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < 4 * files::kLoadChunk; ++i)
            bytes += "row " + QByteArray::number(i) + "\r\n";
        for (int i = 0; i < 6; ++i)
            writeBytes(f.file(QStringLiteral("b%1.txt").arg(i)), bytes);
        for (int i = 0; i < 6; ++i)
            f.w->OpenFileInTab(f.file(QStringLiteral("b%1.txt").arg(i)));
        for (int i = 0; i < 6; i += 2) {
            f.clickTab(f.tabNamed(QStringLiteral("b%1.txt").arg(i)));
            QTest::keyClick(f.w.get(), Qt::Key_W, Qt::ControlModifier);
        }
        f.waitForLoads();
        for (int i = 1; i < 6; i += 2) {
            TEditorTab *doc = f.tabNamed(QStringLiteral("b%1.txt").arg(i));
            QVERIFY(doc);
            QVERIFY(sameText(doc));
            QCOMPARE(doc->buffer()->length(), bytes.size() - bytes.count('\r'));
        }
    }

    // A large clean file changed on disk while its tab is behind, then undo.
    void largeReloadUndoRedo()
    {
        QByteArray old, changed;
        for (int i = 0; old.size() < 3 * files::kLoadChunk; ++i)
            old += "old " + QByteArray::number(i) + (i % 9 ? "\n" : "\r\n");
        for (int i = 0; changed.size() < 3 * files::kLoadChunk; ++i)
            changed += "new " + QByteArray::number(i) + (i % 4 ? "\r\n" : "\n");
        TEditorTab *doc = open("big.txt", old);
        replaceByRename(f.file("big.txt"), changed);
        QTRY_VERIFY_WITH_TIMEOUT(doc->buffer()->text().startsWith("new 0"), 20000);
        f.waitForLoads();
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty());
        undo();
        QVERIFY(sameText(doc));
        QVERIFY(doc->isDirty());
        redo();
        QVERIFY(sameText(doc));
        QVERIFY(!doc->isDirty());
        save();
        const QByteArray got = readBytes(f.file("big.txt"));
        qWarning("saved: %lld CR LF of %lld breaks; the file had %lld", qlonglong(got.count("\r\n")),
                 qlonglong(got.count('\n')), qlonglong(changed.count("\r\n")));
        QVERIFY(got == changed);
    }

    // Undo, Redo, Cut and Delete pressed while a reload fills the tab in.
    void editCommandsDuringAReloadFill()
    {
        QByteArray old, changed;
        for (int i = 0; old.size() < 2 * files::kLoadChunk; ++i)
            old += "old " + QByteArray::number(i) + "\n";
        for (int i = 0; changed.size() < 12 * files::kLoadChunk; ++i)
            changed += "new " + QByteArray::number(i) + (i % 4 ? "\r\n" : "\n");
        TEditorTab *doc = open("big.txt", old);
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "typed");
        save();
        doc->select(0, 20);
        replaceByRename(f.file("big.txt"), changed);
        QTRY_VERIFY_WITH_TIMEOUT(doc->isLoading(), 20000);
        int tries = 0;
        while (doc->isLoading() && tries < 500) {
            QTest::keyClick(f.w.get(), Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(f.w.get(), Qt::Key_Y, Qt::ControlModifier);
            QTest::keyClick(f.w.get(), Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(doc->Memo, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(doc->Memo, Qt::Key_Delete);
            for (const char *item : {"Undo", "Redo", "Cut", "Delete", "Paste"})
                if (QAction *a = f.item({QStringLiteral("Edit"), QString::fromLatin1(item)}); a && a->isEnabled())
                    a->trigger();
            QTest::qWait(1);
            ++tries;
        }
        f.waitForLoads();
        QVERIFY(sameText(doc));
        QCOMPARE(doc->buffer()->text(), files::decodeDocument(changed));
        QVERIFY(!doc->isDirty());
        save();
        QVERIFY(readBytes(f.file("big.txt")) == changed);
    }


    // Save and Save As pressed while a large mixed file fills in: saved once
    // whole, as read.
    void saveDuringAFill_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("Save") << false;
        QTest::newRow("Save As") << true;
    }
    void saveDuringAFill()
    {
        QFETCH(bool, saveAs);
        QByteArray bytes;
        for (int i = 0; bytes.size() < 12 * files::kLoadChunk; ++i)
            bytes += "line " + QByteArray::number(i) + (i % 10 == 3 ? "\r\n" : i % 10 == 7 ? "\r" : "\n");
        writeBytes(f.file("big.txt"), bytes);
        f.w->OpenFileInTab(f.file("big.txt"));
        TEditorTab *doc = f.tabNamed("big.txt");
        QVERIFY(doc);
        QTRY_VERIFY(doc->isLoading());
        if (saveAs) {
            f.prompts->saveAnswers = {f.file("copy.txt")};
            f.menu({QStringLiteral("File"), QStringLiteral("Save As...")});
        } else {
            save();
        }
        f.waitForLoads();
        const QString target = f.file(saveAs ? "copy.txt" : "big.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && readBytes(target).size() == bytes.size(), 10000);
        QVERIFY(readBytes(target) == bytes);
        QVERIFY(!doc->isDirty());
    }

    // The file changed again and again while its reload fills in.
    void reloadsOverReloads()
    {
        auto content = [](int version) {
            QByteArray b;
            for (int i = 0; b.size() < (3 + version) * files::kLoadChunk; ++i)
                b += "v" + QByteArray::number(version) + " " + QByteArray::number(i) + (i % (version + 2) ? "\n" : "\r\n");
            return b;
        };
        TEditorTab *doc = open("big.txt", content(0));
        for (int version = 1; version <= 5; ++version) {
            replaceByRename(f.file("big.txt"), content(version));
            QTRY_VERIFY_WITH_TIMEOUT(doc->isLoading() || doc->buffer()->text().startsWith(QStringLiteral("v%1").arg(version)), 20000);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!doc->isLoading() && doc->buffer()->text().startsWith("v5 "), 30000);
        f.waitForLoads();
        QTest::qWait(500);
        f.waitForLoads();
        QVERIFY(sameText(doc));
        QCOMPARE(doc->buffer()->text(), files::decodeDocument(content(5)));
        QVERIFY(!doc->isDirty());
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "E");
        save();
        QVERIFY(readBytes(f.file("big.txt")) == "E" + content(5));
        for (int i = 0; i < 8; ++i) {
            doc->undo();
            QVERIFY(sameText(doc));
        }
        for (int i = 0; i < 8; ++i) {
            doc->redo();
            QVERIFY(sameText(doc));
        }
        QVERIFY(!doc->isDirty());
    }

    // --- long lines shown in pieces

    // A Return typed where a long line is cut for display, between kept breaks.
    void returnAtADisplayBreak()
    {
        QByteArray longLine;
        while (longLine.size() < 3 * 4096)
            longLine += "word ";
        const QByteArray bytes = "first\r\n" + longLine + "\nlast\r\n";
        TEditorTab *doc = open("long.txt", bytes);
        QVERIFY(sameText(doc));
        // at each display break and around it
        for (qsizetype at : {qsizetype(6 + 4096), qsizetype(7 + 4096), qsizetype(7 + 2 * 4096)}) {
            caretTo(doc, at);
            QTest::keyClick(doc->Memo, Qt::Key_Return);
            QVERIFY(sameText(doc));
            QTest::keyClick(doc->Memo, Qt::Key_Backspace);
            QVERIFY(sameText(doc));
            QTest::keyClicks(doc->Memo, "xy");
            QVERIFY(sameText(doc));
            QTest::keyClick(doc->Memo, Qt::Key_Backspace);
            QTest::keyClick(doc->Memo, Qt::Key_Backspace);
            QVERIFY(sameText(doc));
        }
        QCOMPARE(doc->buffer()->text(), QString::fromLatin1(bytes).replace("\r\n", "\n"));
        for (int i = 0; i < 40; ++i)
            doc->undo();
        QVERIFY(sameText(doc));
        for (int i = 0; i < 40; ++i)
            doc->redo();
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("long.txt")), bytes);
    }

    // Typing that grows a line past the display limit, then undone.
    void typingPastTheDisplayLimit()
    {
        const QByteArray bytes = "a\r\n" + QByteArray(4000, 'x') + "\r\nb\n";
        TEditorTab *doc = open("grow.txt", bytes);
        caretTo(doc, 2 + 2000); // "a\r\n" is two characters of the text
        for (int i = 0; i < 700; ++i)
            QTest::keyClick(doc->Memo, Qt::Key_Y);
        QVERIFY(sameText(doc));
        save();
        QByteArray want = bytes;
        want.insert(3 + 2000, QByteArray(700, 'y'));
        const QByteArray got = readBytes(f.file("grow.txt"));
        if (got != want) {
            qsizetype i = 0;
            while (i < got.size() && i < want.size() && got[i] == want[i])
                ++i;
            qWarning("differs at %lld of %lld/%lld: got %s want %s", qlonglong(i), qlonglong(got.size()),
                     qlonglong(want.size()), got.mid(i - 5, 20).toPercentEncoding().constData(),
                     want.mid(i - 5, 20).toPercentEncoding().constData());
        }
        QCOMPARE(got, want);
        for (int i = 0; i < 20; ++i)
            doc->undo();
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("grow.txt")), bytes);
    }

    // --- ANSI and its undefined bytes

    void ansiRoundTrip()
    {
        QByteArray bytes("caf\xE9\r\n\x81\x8D\x8F\x90\x9D\n\x80\x9F\xFF\r");
        TEditorTab *doc = open("ansi.txt", bytes);
        QCOMPARE(doc->encoding(), QStringLiteral("ANSI"));
        save();
        QCOMPARE(readBytes(f.file("ansi.txt")), bytes);
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "x");
        save();
        QCOMPARE(readBytes(f.file("ansi.txt")), "x" + bytes);
    }

    // --- the saved state after Save As and an encoding change

    void undoBackAfterSaveAs()
    {
        TEditorTab *doc = open("a.txt", "one\r\ntwo\n");
        QTest::keyClicks(doc->Memo, "x");
        f.prompts->saveAnswers = {f.file("b.txt")};
        f.menu({QStringLiteral("File"), QStringLiteral("Save As...")});
        QCOMPARE(readBytes(f.file("b.txt")), QByteArray("xone\r\ntwo\n"));
        QVERIFY(!doc->isDirty());
        QTest::keyClicks(doc->Memo, "y");
        doc->undo();
        QVERIFY(!doc->isDirty());
        QCOMPARE(doc->buffer()->text(), QStringLiteral("xone\ntwo\n"));
        doc->undo(); // back to a.txt's text: not b.txt's
        QVERIFY(doc->isDirty());
        save();
        QCOMPARE(readBytes(f.file("b.txt")), QByteArray("one\r\ntwo\n"));
    }

    void undoBackAfterAnEncodingChangeAndSave()
    {
        TEditorTab *doc = open("e.txt", "caf\xC3\xA9\r\nx\n");
        f.menu({QStringLiteral("Format"), QStringLiteral("Encoding"), QStringLiteral("Unicode (UTF-16 LE)")});
        QTest::keyClicks(doc->Memo, "k");
        save();
        QCOMPARE(readBytes(f.file("e.txt")), QByteArray("\xFF\xFEk\0c\0a\0f\0\xE9\0\r\0\n\0x\0\n\0", 20));
        doc->undo();
        QVERIFY(doc->isDirty()); // the file is UTF-16 now, with k
        doc->redo();
        QVERIFY(!doc->isDirty());
    }


    // --- random edits through the window, the two texts compared each step



    // --- the store while the text changes

    // Whether a cache file in the store holds `text`.
    bool storeHolds(const QString &text) const
    {
        const QDir dir(f.folders->sessionDir());
        for (const QString &name : dir.entryList({QStringLiteral("tab*.txt")}, QDir::Files))
            if (files::decodeCache(readBytes(dir.filePath(name))) == text)
                return true;
        return false;
    }

    // Idle saves of a large dirty tab while typing goes on, then the program
    // ends without a last save (as a kill does): the text of a completed save
    // comes back, whole.
    void idleSavesWhileTyping()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < 6 * files::kLoadChunk; ++i)
            bytes += "row " + QByteArray::number(i) + (i % 3 ? "\n" : "\r\n");
        TEditorTab *doc = open("big.txt", bytes);
        caretTo(doc, 100);
        QTest::keyClicks(doc->Memo, "first");
        const QString first = doc->buffer()->text();
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds(first), 20000);
        // typing while the next save encodes on its own thread
        caretTo(doc, doc->buffer()->length() / 2);
        QString second;
        for (int round = 0; round < 30; ++round) {
            QTest::keyClicks(doc->Memo, "k");
            QTest::qWait(100);
        }
        second = doc->buffer()->text();
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds(second), 20000);
        QTest::keyClicks(doc->Memo, "lost"); // after the last save
        f.w.reset(); // no save at the end
        f.start({}, true);
        f.waitForLoads();
        doc = f.tabNamed("big.txt");
        QVERIFY(doc);
        QVERIFY(doc->buffer()->text() == second);
        QVERIFY(sameText(doc));
        QVERIFY(doc->isDirty());
    }

    // Many dirty tabs, closed and opened again.
    void manyTabsComeBack()
    {
        for (int i = 0; i < 40; ++i) {
            f.menu({QStringLiteral("File"), QStringLiteral("New Tab")});
            QTest::keyClicks(f.memo(), QStringLiteral("tab %1 z").arg(i));
            QTest::keyClick(f.memo(), Qt::Key_Return);
            QTest::keyClicks(f.memo(), QStringLiteral("second"));
        }
        QStringList texts;
        for (TEditorTab *t : f.w->EditorTabs())
            texts.append(t->buffer()->text());
        f.closeWindow();
        f.start({}, true);
        QStringList back;
        for (TEditorTab *t : f.w->EditorTabs()) {
            back.append(t->buffer()->text());
            QVERIFY(sameText(t));
        }
        QCOMPARE(back, texts);
    }

    // --- characters the edit takes for breaks, in UTF-8 files

    void utf8SpecialsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("U+2028") << QByteArray("a\xE2\x80\xA8" "b\r\nc\n");
        QTest::newRow("U+2029") << QByteArray("a\xE2\x80\xA9" "b\r\nc\n");
        QTest::newRow("U+FDD0") << QByteArray("a\xEF\xB7\x90" "b\r\nc\n");
        QTest::newRow("U+FDD1") << QByteArray("a\xEF\xB7\x91" "b\r\nc\n");
        QTest::newRow("invalid bytes") << QByteArray("a\xC3\xA9\xFF\xC0" "b\r\nc\n");
        QTest::newRow("BOM and a lone CR at the end") << QByteArray("\xEF\xBB\xBF" "ab\r\nc\r");
        QTest::newRow("U+FEFF inside") << QByteArray("a\xEF\xBB\xBF" "b\r\nc\n");
        QTest::newRow("NUL") << QByteArray("a\0b\r\nc\n", 7);
    }
    void utf8SpecialsRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        TEditorTab *doc = open("u8.txt", bytes);
        QVERIFY(sameText(doc));
        save();
        QCOMPARE(readBytes(f.file("u8.txt")), bytes);
        // breaks as such are another test's (replaceAllKeepsTheBreaksOfOtherLines)
        replaceAll("c", "d");
        QVERIFY(sameText(doc));
        save();
        QByteArray want = bytes;
        want.replace(want.lastIndexOf('c'), 1, "d");
        QCOMPARE(readBytes(f.file("u8.txt")).replace("\r\n", "\n").replace('\r', '\n'), want.replace("\r\n", "\n").replace('\r', '\n'));
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "z");
        f.closeWindow();
        f.start({}, true);
        doc = f.tabNamed("u8.txt");
        QVERIFY(doc);
        save();
        QByteArray expect = want;
        expect.insert(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0, "z");
        QCOMPARE(readBytes(f.file("u8.txt")).replace("\r\n", "\n").replace('\r', '\n'), expect.replace("\r\n", "\n").replace('\r', '\n'));
    }

    // --- Find over pieces and seams

    void findAcrossPieces()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < 3 * files::kLoadChunk; ++i)
            bytes += "Row " + QByteArray::number(i) + "\r\n";
        TEditorTab *doc = open("big.txt", bytes);
        const qsizetype middle = doc->buffer()->length() / 2;
        caretTo(doc, middle);
        QTest::keyClicks(doc->Memo, "NeEdLe");
        caretTo(doc, middle + 3);
        QTest::keyClicks(doc->Memo, "x"); // a seam inside the word
        caretTo(doc, doc->buffer()->length());
        QTest::keyClicks(doc->Memo, "nee");
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "dle ");
        const QString all = doc->buffer()->text();
        QCOMPARE(doc->buffer()->find(u"needle", 0, false, false), -1);
        QCOMPARE(doc->buffer()->find(u"NeExdLe", 0, false, false), all.indexOf("NeExdLe"));
        QCOMPARE(doc->buffer()->find(u"neexdle", 0, false, false), all.indexOf("NeExdLe"));
        QCOMPARE(doc->buffer()->find(u"neexdle", 0, true, false), -1);
        QCOMPARE(doc->buffer()->find(u"\nrow 1", all.size(), false, true), all.lastIndexOf("\nRow 1"));
        QCOMPARE(doc->buffer()->find(u"row 4\nrow 5", 0, false, false), all.indexOf("Row 4\nRow 5"));
        // through the window: F3 wraps round
        f.menu({QStringLiteral("Edit"), QStringLiteral("Find...")});
        QTRY_VERIFY(findWindow() && findWindow()->isVisible());
        typeInto(f.findPart<QLineEdit>(QStringLiteral("findWhat")), "neexdle");
        QTest::mouseClick(f.findPart<QPushButton>(QStringLiteral("findNext")), Qt::LeftButton);
        QCOMPARE(doc->selectedText(), QStringLiteral("NeExdLe"));
        QTest::mouseClick(f.findPart<QPushButton>(QStringLiteral("findNext")), Qt::LeftButton);
        QCOMPARE(doc->selectedText(), QStringLiteral("NeExdLe"));
        QCOMPARE(doc->selection().start, all.indexOf("NeExdLe"));
    }


    // --- the store's snapshot, read in pieces

    // A lone high surrogate at the end of one piece, a pair at the start of
    // the next: the pieces handed on must not cut the pair in two.
    void snapshotPiecesNeverCutAPair()
    {
        PieceTable table;
        const QString pair = QString::fromUcs4(U"\U0001F600");
        table.setText(QStringLiteral("ab") + pair + QStringLiteral("cd"));
        table.insert(2, QString(QChar(0xD83D))); // a lone high half, a piece of its own
        QStringList pieces;
        table.snapshot()->forEachPiece([&](QStringView piece) { pieces.append(piece.toString()); });
        QCOMPARE(pieces.join(QString()), table.text());
        const QString back = files::decodeCache(files::encodeCache(*table.snapshot()));
        QVERIFY2(back.contains(pair), "the character after the lone half is lost in the store");
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QVERIFY(!pieces[i].isEmpty());
            const bool cutsAPair = i + 1 < pieces.size() && pieces[i].back().isHighSurrogate()
                                   && pieces[i + 1].front().isLowSurrogate();
            QVERIFY2(!cutsAPair, qPrintable(QStringLiteral("a piece cuts a pair: ") + QString::number(i)));
        }
    }

    // --- UTF-16 of odd length through the store
    void oddUtf16ByteSurvivesTheStore()
    {
        const QByteArray bytes("\xFF\xFE" "a\0b\0" "\x07", 7);
        TEditorTab *doc = open("odd.txt", bytes);
        caretTo(doc, 0);
        QTest::keyClicks(doc->Memo, "x");
        save();
        QCOMPARE(readBytes(f.file("odd.txt")), QByteArray("\xFF\xFE" "x\0a\0b\0" "\x07", 9));
        QTest::keyClicks(doc->Memo, "y");
        f.closeWindow();
        f.start({}, true);
        doc = f.tabNamed("odd.txt");
        QVERIFY(doc);
        save();
        QCOMPARE(readBytes(f.file("odd.txt")), QByteArray("\xFF\xFE" "x\0y\0a\0b\0" "\x07", 11));
    }
};

QTEST_MAIN(TestFidelity)
#include "tst_fidelity.moc"
