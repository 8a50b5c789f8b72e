#pragma once

#include <QByteArray>
#include <QList>

// A text to send made of pieces that are only joined where it is written
// out: a message passed on keeps the received text and names the slice of
// it that goes on, beside a head and a tail of its own. Building the joined
// text of a 60 MiB message copies it twice and takes the GUI thread a third
// of a second; the pieces share the received bytes instead, and the frames
// are made from them in one pass on a worker (or written as they are).
class WebSocketTextParts
{
public:
    struct Piece
    {
        QByteArray owner; // shared, never changed
        qsizetype from = 0;
        qsizetype length = 0;
        const char *data() const { return owner.constData() + from; }
    };

    WebSocketTextParts() = default;
    explicit WebSocketTextParts(const QByteArray &whole) { append(whole); }

    void append(const QByteArray &bytes) { appendSlice(bytes, 0, bytes.size()); }
    // `length` bytes of `owner` from `from`, shared, not copied; a slice
    // outside `owner` is cut to what lies inside it.
    void appendSlice(const QByteArray &owner, qsizetype from, qsizetype length);

    qsizetype size() const { return m_size; }
    const QList<Piece> &pieces() const { return m_pieces; }
    // One array of the whole text: a copy, for small texts and workers.
    QByteArray joined() const;

private:
    QList<Piece> m_pieces;
    qsizetype m_size = 0;
};
