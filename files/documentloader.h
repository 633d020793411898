#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class QThread;

#include <functional>
#include <memory>

#include "files/diskstate.h"
#include "files/fileform.h"
#include "tabs/piecetable.h"

namespace files {

// Reads and decodes a document's file on a thread of its own and hands its
// text over a piece at a time on the thread that owns the loader, one piece
// per turn of that thread's event loop, so a window filling a large file
// keeps answering. Only a few decoded pieces wait at any time: the worker
// waits for them to be taken. Destroying the loader stops the worker.
class DocumentLoader : public QObject
{
    Q_OBJECT
public:
    explicit DocumentLoader(const QString &path, QObject *parent = nullptr);
    ~DocumentLoader() override;
    void start();

    // The file as it was when reading began, its checksum that of the bytes
    // read; known once the first piece or the end comes.
    const FileStamp &stamp() const { return m_stamp; }

signals:
    // The next piece of the text ('\n' between lines), its lines found and
    // what each line break was read as. `restart`: the pieces
    // before were decoded in the wrong encoding, and this one begins the
    // text again. `done` of `total` bytes are decoded.
    void pieceRead(const pieces::TextContent &piece, bool restart, qint64 done, qint64 total);
    // Every piece was handed over; `form` is how the file was read.
    void finished(const files::FileForm &form);
    void failed(const QString &error);

private:
    struct Shared;
    void deliver();
    void work();

    QString m_path;
    std::shared_ptr<Shared> m_shared;
    FileStamp m_stamp;
    QTimer m_tick;
    QThread *m_thread = nullptr;
    bool m_restart = false;
};

#ifdef QUILLET_TEST_SEAMS
// Asked on the loader's thread before each piece after the first is
// decoded; false makes the load run out of memory there. Built only with
// the tests.
inline std::function<bool()> decodeSeam;
#endif

} // namespace files
