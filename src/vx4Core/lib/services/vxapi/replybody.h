#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

class QNetworkReply;

// Reads a reply's body as it arrives, up to a size limit, in slices of at
// most `sliceBytes` with the thread's event loop turning between them: no
// step copies a whole large body, even when much of it has piled up in the
// reply while the thread was busy. A body that announces or reaches more
// than the limit is refused while it downloads (the reply is aborted), so
// memory and disk stay bounded. Every reply whose body is read goes through
// it.
//
// It lives as the reply's child, in the reply's thread; the reply itself is
// read nowhere else.
class ReplyBody : public QObject
{
    Q_OBJECT
public:
    // Takes one slice; false stops the download (a write that failed).
    using Sink = std::function<bool(const QByteArray &slice)>;

    static constexpr qint64 sliceBytes = 256 * 1024;

    // Starts reading `reply`. `maxBytes` <= 0: no limit. With a sink, the
    // slices go there and nothing is kept.
    static ReplyBody *attach(QNetworkReply *reply, qint64 maxBytes, Sink sink = {});
    // The body of `reply`, handed over: from its reader when it has one,
    // else straight out of the reply.
    static QByteArray bodyOf(QNetworkReply *reply);

    // The kept body, with whatever still waits in the reply read at once,
    // handed over.
    QByteArray take();
    qint64 received() const { return m_received; }
    // More than the limit was announced or arrived; the reply was aborted.
    bool exceeded() const { return m_exceeded; }
    // The sink refused a slice; the reply was aborted.
    bool sinkFailed() const { return m_sinkFailed; }

Q_SIGNALS:
    // Once, right before the reply is aborted for its size.
    void tooLarge();
    // Once, when the reply has finished and all of its body was read (or
    // refused): take() then costs nothing.
    void complete();

private:
    ReplyBody(QNetworkReply *reply, qint64 maxBytes, Sink sink);
    void checkAnnouncedLength();
    void arrived();
    // One slice, then another on the next pass of the event loop while more
    // waits.
    void readSlice();
    void queueSlice();
    // Reads `bytes` (waiting in the reply) into the body or the sink; false
    // when the reading stopped (refused, or the sink failed).
    bool consumeSlice(qint64 bytes);
    bool consume(const QByteArray &slice); // into the sink
    void refuse();
    void finishWhenDrained();

    QNetworkReply *m_reply; // the parent
    qint64 m_maxBytes;
    Sink m_sink;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_exceeded = false;
    bool m_sinkFailed = false;
    bool m_sliceQueued = false;
    bool m_complete = false;
};
