#include "websockettextframe.h"

#include "services/syncdb/websocket/websockettextparts.h"

#include <QAbstractSocket>
#include <QRandomGenerator>
#include <QThreadPool>
#include <cstring>
#include <utility>

namespace {
constexpr char TextOpcode = 0x1;
constexpr char ContinuationOpcode = 0x0;
constexpr char FinalBit = char(0x80);
constexpr char MaskBit = char(0x80);
constexpr qsizetype LongestHeaderBytes = 2 + 8 + 4;

// A frame's header up to its mask key: the first byte, then the payload's
// length in the shortest form (7 bits, 16 or 64), with the mask bit.
void appendFrameHeader(QByteArray &out, char first, quint64 length, char mask)
{
    out.append(first);
    if (length < 126) {
        out.append(char(char(length) | mask));
    } else if (length <= 0xffff) {
        out.append(char(126 | mask));
        for (int shift = 8; shift >= 0; shift -= 8)
            out.append(char((length >> shift) & 0xff));
    } else {
        out.append(char(127 | mask));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((length >> shift) & 0xff));
    }
}

// `to` is `from` xor the key repeated; eight bytes at a time where it can.
void maskInto(char *to, const char *from, qsizetype size, const unsigned char key[4])
{
    unsigned char pattern[8];
    for (int i = 0; i < 8; ++i)
        pattern[i] = key[i % 4];
    quint64 wide = 0;
    std::memcpy(&wide, pattern, sizeof wide);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, from + at, sizeof word);
        word ^= wide;
        std::memcpy(to + at, &word, sizeof word);
    }
    for (; at < size; ++at)
        to[at] = char(from[at] ^ char(key[at % 4]));
}

// Holds the texts whose slices wait in a transport's buffer, until the
// transport has written as much as it had queued up to their end, has
// nothing left to write, or is gone (its child, it goes with it).
class TextFrameKeeper : public QObject
{
public:
    TextFrameKeeper(QAbstractSocket *transport, QList<QByteArray> texts)
        : QObject(transport), m_texts(std::move(texts)), m_ahead(transport->bytesToWrite())
    {
        // Also emitted for writes made while bytesWritten is being handled,
        // which Qt does not report there again.
        connect(transport, &QIODevice::channelBytesWritten, this, [this, transport](int, qint64 bytes) {
            m_ahead -= bytes;
            if (m_ahead <= 0 || transport->bytesToWrite() == 0)
                done();
        });
        connect(transport, &QAbstractSocket::disconnected, this, [this, transport] {
            if (transport->bytesToWrite() == 0)
                done();
        });
    }
    ~TextFrameKeeper() override
    {
        for (QByteArray &text : m_texts)
            WebSocketTextFrame::release(std::exchange(text, QByteArray()));
    }

private:
    void done()
    {
        disconnect(parent(), nullptr, this, nullptr);
        deleteLater();
    }

    QList<QByteArray> m_texts;
    qint64 m_ahead; // bytes queued on the transport up to the text's end, not yet written
};
}

void WebSocketTextFrame::write(QAbstractSocket *transport, const QByteArray &utf8)
{
    write(transport, WebSocketTextParts(utf8));
}

void WebSocketTextFrame::write(QAbstractSocket *transport, const WebSocketTextParts &utf8)
{
    QByteArray header;
    appendFrameHeader(header, char(FinalBit | TextOpcode), quint64(utf8.size()), 0);
    transport->write(header);
    QList<QByteArray> kept;
    for (const WebSocketTextParts::Piece &piece : utf8.pieces()) {
        if (piece.length <= SliceBytes && piece.length == piece.owner.size()) {
            transport->write(piece.owner); // joins the write buffer without a copy
            continue;
        }
        for (qsizetype at = 0; at < piece.length; at += SliceBytes)
            transport->write(QByteArray::fromRawData(piece.data() + at, qMin(SliceBytes, piece.length - at)));
        kept.append(piece.owner);
    }
    if (!kept.isEmpty())
        new TextFrameKeeper(transport, std::move(kept));
}

void WebSocketTextFrame::writeFrames(QAbstractSocket *transport, const QByteArray &frames)
{
    if (frames.size() <= SliceBytes) {
        transport->write(frames); // joins the write buffer without a copy
        return;
    }
    for (qsizetype at = 0; at < frames.size(); at += SliceBytes)
        transport->write(QByteArray::fromRawData(frames.constData() + at, qMin(SliceBytes, frames.size() - at)));
    new TextFrameKeeper(transport, {frames});
}

QByteArray WebSocketTextFrame::masked(const QByteArray &utf8, qsizetype frameBytes)
{
    return masked(WebSocketTextParts(utf8), frameBytes);
}

QByteArray WebSocketTextFrame::masked(const WebSocketTextParts &utf8, qsizetype frameBytes)
{
    frameBytes = qMax<qsizetype>(1, frameBytes);
    const qsizetype total = utf8.size();
    // An empty message is still one frame.
    const qsizetype frames = qMax<qsizetype>(1, (total + frameBytes - 1) / frameBytes);
    QByteArray out;
    out.reserve(total + frames * LongestHeaderBytes);
    QRandomGenerator *random = QRandomGenerator::system();
    auto piece = utf8.pieces().cbegin();
    qsizetype inPiece = 0; // bytes of `piece` already framed
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const qsizetype size = qMin(frameBytes, total - frame * frameBytes);
        const char opcode = frame == 0 ? TextOpcode : ContinuationOpcode;
        appendFrameHeader(out, char((frame == frames - 1 ? FinalBit : 0) | opcode), quint64(size), MaskBit);
        const quint32 drawn = random->generate();
        unsigned char key[4];
        std::memcpy(key, &drawn, sizeof key);
        out.append(reinterpret_cast<const char *>(key), sizeof key);
        const qsizetype payloadAt = out.size();
        out.resize(payloadAt + size);
        // A frame may span pieces: each run is masked from where it starts
        // in the frame.
        for (qsizetype done = 0; done < size;) {
            while (inPiece == piece->length) {
                ++piece;
                inPiece = 0;
            }
            const qsizetype run = qMin(size - done, piece->length - inPiece);
            unsigned char turned[4];
            for (int i = 0; i < 4; ++i)
                turned[i] = key[(done + i) % 4];
            maskInto(out.data() + payloadAt + done, piece->data() + inPiece, run, turned);
            done += run;
            inPiece += run;
        }
    }
    return out;
}

void WebSocketTextFrame::release(QByteArray bytes)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool && bytes.size() >= SliceBytes)
        pool->start([bytes = std::move(bytes)]() mutable { bytes = QByteArray(); });
}
