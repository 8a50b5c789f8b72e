#include "websockettextframe.h"

#include <QAbstractSocket>
#include <QThreadPool>
#include <utility>

namespace {
// Holds a text whose slices wait in a transport's buffer, until the
// transport has written as much as it had queued up to the text's end, has
// nothing left to write, or is gone (its child, it goes with it).
class TextFrameKeeper : public QObject
{
public:
    TextFrameKeeper(QAbstractSocket *transport, QByteArray text)
        : QObject(transport), m_text(std::move(text)), m_ahead(transport->bytesToWrite())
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
        // Unmapping tens of megabytes is no work for the GUI thread.
        QThreadPool *pool = QThreadPool::globalInstance();
        if (pool && m_text.size() >= WebSocketTextFrame::SliceBytes)
            pool->start([text = std::move(m_text)]() mutable { text = QByteArray(); });
    }

private:
    void done()
    {
        disconnect(parent(), nullptr, this, nullptr);
        deleteLater();
    }

    QByteArray m_text;
    qint64 m_ahead; // bytes queued on the transport up to the text's end, not yet written
};
}

void WebSocketTextFrame::write(QAbstractSocket *transport, const QByteArray &utf8)
{
    constexpr char FinalTextFrame = char(0x81);
    const quint64 length = quint64(utf8.size());
    QByteArray header;
    header.append(FinalTextFrame);
    if (length < 126) {
        header.append(char(length));
    } else if (length <= 0xffff) {
        header.append(char(126));
        for (int shift = 8; shift >= 0; shift -= 8)
            header.append(char((length >> shift) & 0xff));
    } else {
        header.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((length >> shift) & 0xff));
    }
    transport->write(header);
    if (utf8.size() <= SliceBytes) {
        transport->write(utf8); // joins the write buffer without a copy
        return;
    }
    for (qsizetype at = 0; at < utf8.size(); at += SliceBytes)
        transport->write(QByteArray::fromRawData(utf8.constData() + at, qMin(SliceBytes, utf8.size() - at)));
    new TextFrameKeeper(transport, utf8);
}
