#pragma once
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

// Asks the system to back a large buffer that is about to be filled with
// huge pages: the first touch of its memory then costs one fault per 2 MB
// instead of one per 4 KB, which on some virtual machines is most of the
// time a copy of a large text takes. Advice only: where the system does not
// follow it, nothing changes.
inline void adviseHugePages(void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (bytes < (qsizetype(4) << 20))
        return;
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr start = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(page - 1);
    if (end > start)
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the block's own pages
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace platform
