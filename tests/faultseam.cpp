/*
 * Answers the writer's hook in place of a failing disk and logs each operation asked about.
 * injectFault or failWhen sets the rule and empties the log, decide applies the rule, and the log
 * can be read afterwards. The state is global, so one rule holds at a time.
 */
#include "faultseam.h"

#include <cerrno>

namespace files {

namespace {

FaultKind g_kind = FaultKind::None;
int g_at = 0;
std::function<bool(FileOperation, const QString &)> g_which;
QList<SeenOperation> g_seen;

int errorFor(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Sync:
    case FileOperation::Close:
    case FileOperation::FlushFolder:
        return EIO;
    default:
        return ENOSPC;
    }
}

bool decide(FileOperation operation, const QString &file)
{
    // Counts from 1 with this operation included: for k = 2, StopAfter fails the third and later
    // ones, FailAt just the second.
    const int n = int(g_seen.size()) + 1;
    bool fail = false;
    if (g_kind == FaultKind::StopAfter)
        fail = n > g_at;
    else if (g_kind == FaultKind::FailAt)
        fail = n == g_at;
    else if (g_which)
        fail = g_which(operation, file);
    g_seen.append({operation, file, fail});
    // errno is set after the append, so that nothing done there can overwrite it.
    if (fail)
        errno = g_kind == FaultKind::StopAfter ? EIO : errorFor(operation);
    return !fail;
}

} // namespace

void injectFault(FaultKind kind, int k)
{
    g_kind = kind;
    g_at = k;
    g_which = nullptr;
    g_seen.clear();
    // The hook is installed for FaultKind::None too, so operations are still counted when none is
    // to fail.
    fileOperationHook = &decide;
}

int fileOperationCount()
{
    return int(g_seen.size());
}

void failWhen(std::function<bool(FileOperation, const QString &)> which)
{
    injectFault(FaultKind::None, 0);
    // Has to follow injectFault, which clears it.
    g_which = std::move(which);
}

QList<SeenOperation> fileOperations()
{
    return g_seen;
}

const char *operationName(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Create: return "create";
    case FileOperation::Write: return "write";
    case FileOperation::Sync: return "fsync";
    case FileOperation::Close: return "close";
    case FileOperation::Rename: return "rename";
    case FileOperation::Link: return "link";
    case FileOperation::Remove: return "remove";
    case FileOperation::FlushFolder: return "folder flush";
    }
    return "?";
}

} // namespace files
