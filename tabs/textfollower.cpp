#include "tabs/textfollower.h"

#include "tabs/textbuffer.h"

TextFollower::TextFollower(const TextBuffer *source, TextBuffer *follower)
{
    m_connection = QObject::connect(source, &TextBuffer::changed, follower,
                                    [this, source, follower](qsizetype from, qsizetype removed, qsizetype added) {
        if (m_paused)
            return;
        const QString now = added ? source->text(from, from + added) : QString();
        // An undo or redo of the source is the follower's own where that
        // makes the same change, so that text comes back as it was held.
        if (follower->undoGives(from, from + removed, now)) {
            follower->undo();
            return;
        }
        if (follower->redoGives(from, from + removed, now)) {
            follower->redo();
            return;
        }
        // A change told wider than it is (an input method's, say) puts in
        // only what differs.
        const QString before = removed ? follower->text(from, from + removed) : QString();
        qsizetype same = 0;
        while (same < before.size() && same < now.size() && before[same] == now[same])
            ++same;
        qsizetype sameEnd = 0;
        while (sameEnd < before.size() - same && sameEnd < now.size() - same
               && before[before.size() - 1 - sameEnd] == now[now.size() - 1 - sameEnd])
            ++sameEnd;
        if (same + sameEnd == before.size() && same + sameEnd == now.size())
            return;
        follower->replace(from + same, from + removed - sameEnd, QStringView(now).sliced(same, now.size() - same - sameEnd));
    });
}

TextFollower::~TextFollower()
{
    QObject::disconnect(m_connection);
}
