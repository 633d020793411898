#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include "files/diskstate.h"
#include "files/fileform.h"

#include "tabs/piecetable.h"

// What a document knows of its file on disk, to notice what other programs
// do to it (files/diskwatch.cpp).
struct TDiskRecord
{
    // The file as the document read or wrote it, or as it was when the user
    // chose to keep the document's text over it.
    files::FileStamp known;
    // The change the user was last asked about, so a change is asked once.
    files::FileStamp asked;
    // The file went away and the document was marked unsaved for it; whether
    // it was clean then, and its text's revision since.
    bool missing = false;
    bool cleanWhenGone = false;
    quint64 revisionWhenGone = 0;
    // A change not asked about yet, waiting for the file to stay as it is.
    files::ChangeBurst burst;
    // Why the file cannot be written by this program, as last looked; empty
    // when it can.
    QString readOnly;

    // A fresh record of the file as it is read, written or taken as it is.
    static TDiskRecord of(const files::FileStamp &file)
    {
        TDiskRecord record;
        record.known = file;
        return record;
    }
};

// One document apart from any widget: its text, its file, its name, whether
// it holds unsaved changes, the form it is written in, its zoom and whether
// the program is filling it. Every change of that state goes through a
// setter, which tells of it by the change's signal (what it knows of its
// file on disk is its own business and tells no one). DocumentList makes
// and owns the documents.
class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);

    // Its text, which it owns.
    PieceTable *buffer() const { return m_buffer; }

    bool isModified() const { return m_modified; }
    // The file the document is bound to; empty for one never saved.
    QString filePath() const { return m_filePath; }
    // The name shown for it.
    QString displayName() const { return m_displayName; }
    // How it is written to disk: what it was read in, or chosen.
    const files::FileForm &form() const { return m_form; }
    // The font size it is shown in.
    int zoom() const { return m_zoom; }
    // The program itself is putting text into it.
    bool isLoading() const { return m_loading; }
    // Counts every change of the text, the program's own included, so a
    // saved copy of the text can tell whether it is still current.
    quint64 revision() const { return m_revision; }
    // Tells documents apart for the life of the process (pointers get reused).
    quint64 serial() const { return m_serial; }

    void setModified(bool modified);
    // Binds the document to a file and names it after the file; with `name`,
    // names it so instead (an untitled document: an empty path and its name).
    void setFilePath(const QString &path, const QString &name = QString());
    void setForm(const files::FileForm &form);
    void setZoom(int size);
    void setLoading(bool loading);

    // What it knows of its file on disk.
    const TDiskRecord &disk() const { return m_disk; }
    void setDisk(const TDiskRecord &disk) { m_disk = disk; }

signals:
    void modifiedChanged(bool modified);
    void pathChanged();
    void formChanged();
    void zoomChanged(int size);
    void loadingChanged(bool loading);

private:
    PieceTable *m_buffer;
    TDiskRecord m_disk;
    bool m_modified = false;
    QString m_filePath;
    QString m_displayName;
    files::FileForm m_form;
    int m_zoom = 11;
    bool m_loading = false;
    quint64 m_revision = 0;
    quint64 m_serial;
};
