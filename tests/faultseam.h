#pragma once
// Faults injected into the writer through its seam (files::fileOperationHook).
#include "files/safewrite.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace files {

// Every operation of the writer is counted. StopAfter lets the first k
// operations happen and makes every later one fail without touching the disk,
// as if the process had died there; FailAt makes only the k-th operation fail
// (no space left, or an input/output error for a flush or close), the rest go
// on as usual.
enum class FaultKind { None, StopAfter, FailAt };
void injectFault(FaultKind kind, int k);
int fileOperationCount();

// Makes each operation fail that `which` picks (an input/output error).
void failWhen(std::function<bool(FileOperation, const QString &file)> which);

// The operations since the last injectFault() or failWhen(), with the file
// each served, and whether the fault seam made it fail.
struct SeenOperation
{
    FileOperation operation;
    QString file;
    bool failed;
};
QList<SeenOperation> fileOperations();

const char *operationName(FileOperation operation);

} // namespace files
