#pragma once
// Shared by the tests: throw-away user folders and scripted answers for the
// boxes and dialogs the main window shows.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QList>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <utility>

#include <sys/mount.h>
#include <unistd.h>

#include "tabs/piecetable.h"
#include "view/prompts.h"
#include "faultseam.h"

// A text as the store is given it to save.
inline std::shared_ptr<const TextSnapshot> snapshotOf(const QString &text)
{
    PieceTable table;
    table.setText(text);
    return table.snapshot();
}

// Points the data, runtime, state and home folders at a fresh temporary folder.
class TestFolders
{
public:
    TestFolders()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("data"));
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("run")).toUtf8());
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toUtf8());
    }
    QString path(const QString &name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    QString sessionDir() const { return m_dir.filePath(QStringLiteral("data/Quillet/")); }

private:
    QTemporaryDir m_dir;
};

struct PromptCall
{
    QString kind; // ask, inform, error, open, save, font, print
    QString caption;
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // of a question
};

// Answers from queues; an empty queue answers like Esc or Cancel.
class FakePrompts : public TPrompts
{
public:
    QList<PromptCall> calls;
    QList<QMessageBox::StandardButton> askAnswers;
    QList<QStringList> openAnswers;
    QList<QString> saveAnswers; // empty string: cancelled
    QList<QPair<QString, QString>> saveOffers; // folder, file name proposed
    QList<bool> printAnswers;
    QString fontAnswer; // empty: cancelled
    QString pdfPath;    // a confirmed print goes to this PDF file
    std::function<void()> whileErrorShown; // runs as a timer would while the box is open
    std::function<void()> whileAskShown;   // runs once, as the events would while the question is open
    // As a real box does when it closes: its parent's window becomes the
    // active one, and the focus goes wherever that window last had it.
    bool boxesActivateTheirParent = false;
    void closeBox(QWidget *parent)
    {
        if (boxesActivateTheirParent && parent) {
            QWidget *window = parent->window();
            window->activateWindow();
            // The box's own loop runs until then.
            if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
                qWarning("The box's parent window did not become active again");
        }
    }
    QFont fontOffered;
    bool fontKeepsOffered = false; // OK without changing what the dialog offered
    int fontSizeAnswer = 0;        // the size chosen with fontAnswer; 0: the one offered
    QList<int> lineAnswers;        // Go to Line; none: cancelled
    QPair<int, int> lineOffered;   // the current line and the last one

    QMessageBox::StandardButton ask(QWidget *parent, const QString &caption, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override
    {
        calls.append({QStringLiteral("ask"), caption, text, defaultButton});
        if (whileAskShown)
            std::exchange(whileAskShown, {})();
        closeBox(parent);
        if (!askAnswers.isEmpty())
            return askAnswers.takeFirst();
        return buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No;
    }
    void inform(QWidget *parent, const QString &caption, const QString &text) override
    {
        calls.append({QStringLiteral("inform"), caption, text});
        closeBox(parent);
    }
    void error(QWidget *, const QString &caption, const QString &text) override
    {
        calls.append({QStringLiteral("error"), caption, text});
        if (whileErrorShown)
            whileErrorShown();
    }
    QStringList openFileNames(QWidget *) override
    {
        calls.append({QStringLiteral("open"), {}, {}});
        return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
    }
    QString saveFileName(QWidget *, const QString &folder, const QString &fileName) override
    {
        calls.append({QStringLiteral("save"), {}, fileName});
        saveOffers.append({folder, fileName});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    bool chooseFont(QWidget *, QFont *font) override
    {
        calls.append({QStringLiteral("font"), {}, {}});
        fontOffered = *font;
        if (fontKeepsOffered)
            return true;
        if (fontAnswer.isEmpty())
            return false;
        QFont chosen(fontAnswer);
        chosen.setPointSize(fontSizeAnswer > 0 ? fontSizeAnswer : font->pointSize());
        *font = chosen;
        return true;
    }
    int goToLine(QWidget *, int currentLine, int lastLine) override
    {
        calls.append({QStringLiteral("line"), {}, {}});
        lineOffered = {currentLine, lastLine};
        return lineAnswers.isEmpty() ? 0 : lineAnswers.takeFirst();
    }
    bool confirmPrint(QWidget *, QPrinter *printer) override
    {
        calls.append({QStringLiteral("print"), {}, {}});
        if (!pdfPath.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdfPath);
        }
        return !printAnswers.isEmpty() && printAnswers.takeFirst();
    }

    int count(const QString &kind) const
    {
        int n = 0;
        for (const PromptCall &c : calls)
            n += c.kind == kind;
        return n;
    }
    PromptCall last() const { return calls.isEmpty() ? PromptCall{} : calls.last(); }
};

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A small file system of its own (a tmpfs) mounted at `folder`, to fill up;
// unmounted again when this ends. Mounting needs root.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, const char *options) : m_point(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_point.constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount(m_point.constData());
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }

    // Fills the disk with a file "filler", leaving about `free` bytes.
    void fill(qint64 free = 0) const
    {
        QFile filler(QFile::decodeName(m_point) + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(1024, 'f')) == 1024 && filler.flush()) {
        }
        filler.close();
        if (free > 0)
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - free)));
    }

private:
    QByteArray m_point;
    bool m_mounted = false;
};

// Acts as another user (effective ids) for as long as it lives; root only.
struct AsUser
{
    bool ok;
    AsUser(uid_t uid, gid_t gid) { ok = ::setegid(gid) == 0 && ::seteuid(uid) == 0; }
    ~AsUser()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            qFatal("cannot become root again");
    }
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;
};
