#include "websockettextparts.h"

void WebSocketTextParts::appendSlice(const QByteArray &owner, qsizetype from, qsizetype length)
{
    from = qBound<qsizetype>(0, from, owner.size());
    length = qBound<qsizetype>(0, length, owner.size() - from);
    if (length == 0)
        return;
    m_pieces.append({owner, from, length});
    m_size += length;
}

QByteArray WebSocketTextParts::joined() const
{
    if (m_pieces.size() == 1 && m_pieces.first().length == m_pieces.first().owner.size())
        return m_pieces.first().owner;
    QByteArray whole;
    whole.reserve(m_size);
    for (const Piece &piece : m_pieces)
        whole.append(piece.data(), piece.length);
    return whole;
}
