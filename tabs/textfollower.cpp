#include "tabs/textfollower.h"

#include "tabs/textbuffer.h"

TextFollower::TextFollower(const TextBuffer *source, TextBuffer *follower)
{
    m_connection = QObject::connect(source, &TextBuffer::changed, follower,
                                    [this, source, follower](qsizetype from, qsizetype removed, qsizetype added) {
        if (m_paused)
            return;
        follower->replace(from, from + removed, added ? source->text(from, from + added) : QString());
    });
}

TextFollower::~TextFollower()
{
    QObject::disconnect(m_connection);
}
