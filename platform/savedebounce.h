#pragma once
#include <QtGlobal>

namespace platform {

// When a save (or a check) follows edits: a pause of `idleMs` after the last
// edit, but no later than `longestMs` after the first edit no save has taken
// yet, so typing that never pauses is still saved every few seconds.
class SaveDebounce
{
public:
    SaveDebounce(int idleMs, int longestMs) : m_idle(idleMs), m_longest(longestMs) {}

    // An edit at `nowMs`: the delay to (re)start the save timer with.
    int edited(qint64 nowMs)
    {
        if (m_first < 0)
            m_first = nowMs;
        return int(qBound(qint64(0), m_first + m_longest - nowMs, qint64(m_idle)));
    }
    // A save took the tabs as they are now.
    void saved() { m_first = -1; }

private:
    int m_idle;
    int m_longest;
    qint64 m_first = -1;
};

} // namespace platform
