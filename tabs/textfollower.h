#pragma once
#include <QMetaObject>

class TextBuffer;

// Keeps one buffer's text equal to another's: every change of the source is
// made in the follower too, by the follower's own undo or redo where that
// makes the very change (so the text it held comes back as it was held),
// else as an edit of what differs. While paused, the changes go by; whoever
// pauses it makes the two equal again.
class TextFollower
{
public:
    TextFollower(const TextBuffer *source, TextBuffer *follower);
    ~TextFollower();
    TextFollower(const TextFollower &) = delete;
    TextFollower &operator=(const TextFollower &) = delete;

    void pause() { ++m_paused; }
    void resume() { --m_paused; }

private:
    QMetaObject::Connection m_connection;
    int m_paused = 0;
};

// Pauses a follower for as long as it lives.
class FollowerPause
{
public:
    explicit FollowerPause(TextFollower &follower) : m_follower(follower) { m_follower.pause(); }
    ~FollowerPause() { m_follower.resume(); }
    FollowerPause(const FollowerPause &) = delete;
    FollowerPause &operator=(const FollowerPause &) = delete;

private:
    TextFollower &m_follower;
};
