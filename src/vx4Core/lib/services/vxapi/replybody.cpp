#include "services/vxapi/replybody.h"

#include <QNetworkReply>

ReplyBody::ReplyBody(QNetworkReply *reply, qint64 maxBytes, Sink sink)
    : QObject(reply), m_reply(reply), m_maxBytes(maxBytes), m_sink(std::move(sink))
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBody::checkAnnouncedLength);
    // readyRead comes with the pieces (downloadProgress is throttled and
    // could miss the last one), many in one pass of the event loop when the
    // thread was busy: each only checks the size and queues one slice.
    connect(reply, &QNetworkReply::readyRead, this, &ReplyBody::arrived);
    connect(reply, &QNetworkReply::finished, this, &ReplyBody::finishWhenDrained);
}

ReplyBody *ReplyBody::attach(QNetworkReply *reply, qint64 maxBytes, Sink sink)
{
    auto *body = new ReplyBody(reply, maxBytes, std::move(sink));
    body->checkAnnouncedLength();
    body->arrived(); // what arrived before
    body->finishWhenDrained(); // a reply that had already finished
    return body;
}

QByteArray ReplyBody::bodyOf(QNetworkReply *reply)
{
    if (ReplyBody *body = reply->findChild<ReplyBody *>(QString(), Qt::FindDirectChildrenOnly))
        return body->take();
    return reply->readAll();
}

QByteArray ReplyBody::take()
{
    while (!m_exceeded && !m_sinkFailed && m_reply->isOpen() && m_reply->bytesAvailable() > 0) {
        if (!consumeSlice(qMin(m_reply->bytesAvailable(), sliceBytes)))
            break;
    }
    return std::exchange(m_body, QByteArray());
}

void ReplyBody::checkAnnouncedLength()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return;
    const qint64 announced = length.toLongLong();
    if (m_maxBytes > 0 && announced > m_maxBytes)
        return refuse();
    // One allocation instead of copies as the body grows; only within a
    // limit, so a lying length reserves no more than that.
    if (!m_sink && m_maxBytes > 0 && announced > m_body.capacity())
        m_body.reserve(announced);
}

void ReplyBody::arrived()
{
    // What waits in the reply counts at once, so that a body arriving faster
    // than the slices read it still stops at the limit.
    if (m_exceeded || m_sinkFailed || !m_reply->isOpen())
        return;
    if (m_maxBytes > 0 && m_received + m_reply->bytesAvailable() > m_maxBytes)
        return refuse();
    queueSlice();
}

void ReplyBody::readSlice()
{
    m_sliceQueued = false;
    if (m_exceeded || m_sinkFailed || !m_reply->isOpen())
        return finishWhenDrained();
    const qint64 waiting = m_reply->bytesAvailable();
    if (waiting > 0 && !consumeSlice(qMin(waiting, sliceBytes)))
        return finishWhenDrained();
    if (m_reply->bytesAvailable() > 0) {
        return queueSlice();
    }
    finishWhenDrained();
}

void ReplyBody::queueSlice()
{
    // The next slice after the event loop's next pass.
    if (m_sliceQueued)
        return;
    m_sliceQueued = true;
    QMetaObject::invokeMethod(this, &ReplyBody::readSlice, Qt::QueuedConnection);
}

bool ReplyBody::consumeSlice(qint64 bytes)
{
    if (m_maxBytes > 0 && m_received + bytes > m_maxBytes) {
        refuse();
        return false;
    }
    if (m_sink)
        return consume(m_reply->read(bytes));
    // Straight into the body: no slice of its own to allocate and copy.
    const qsizetype kept = m_body.size();
    m_body.resize(kept + bytes);
    const qint64 read = m_reply->read(m_body.data() + kept, bytes);
    m_body.resize(kept + qMax<qint64>(read, 0));
    m_received += qMax<qint64>(read, 0);
    return true;
}

bool ReplyBody::consume(const QByteArray &slice)
{
    m_received += slice.size();
    if (m_sink(slice))
        return true;
    m_sinkFailed = true;
    m_reply->abort();
    return false;
}

void ReplyBody::refuse()
{
    if (m_exceeded)
        return;
    m_exceeded = true;
    m_body = QByteArray();
    emit tooLarge();
    m_reply->abort();
}

void ReplyBody::finishWhenDrained()
{
    if (m_complete || !m_reply->isFinished())
        return;
    const bool stopped = m_exceeded || m_sinkFailed || !m_reply->isOpen();
    if (!stopped && m_reply->bytesAvailable() > 0) {
        return queueSlice();
    }
    m_complete = true;
    emit complete();
}
