#include "websocketoutbox.h"

#include "services/syncdb/websocket/websocketbudget.h"
#include "services/syncdb/websocket/websockettextframe.h"
#include "shared/logging.h"

#include <QFutureWatcher>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

WebSocketOutbox::WebSocketOutbox(WebSocketBudget *budget, QObject *parent) : QObject(parent), m_budget(budget)
{
    m_pool.setMaxThreadCount(2);
}

WebSocketOutbox::~WebSocketOutbox()
{
    clear();
    m_pool.waitForDone();
}

void WebSocketOutbox::opened(QWebSocket *socket)
{
    m_opened.insert(socket);
    connect(socket, &QObject::destroyed, this, &WebSocketOutbox::forget, Qt::UniqueConnection);
}

void WebSocketOutbox::send(QWebSocket *socket, const QString &text)
{
    Outgoing outgoing;
    outgoing.text = text;
    enqueue(socket, std::move(outgoing), quint64(text.size()) * sizeof(QChar));
}

void WebSocketOutbox::send(QWebSocket *socket, const QByteArray &utf8, QWebSocket *causedBy)
{
    send(socket, WebSocketTextParts(utf8), causedBy);
}

void WebSocketOutbox::send(QWebSocket *socket, const WebSocketTextParts &utf8, QWebSocket *causedBy)
{
    const bool large = utf8.size() >= LargeBytes && m_budget->transportOf(socket);
    if (large && isOpened(socket)) {
        const qsizetype frameBytes = qsizetype(socket->outgoingFrameSize());
        start(socket, [utf8, frameBytes] { return WebSocketTextFrame::masked(utf8, frameBytes); }, true,
              quint64(utf8.size()), causedBy);
        return;
    }
    Outgoing outgoing;
    if (large) {
        outgoing.form = Outgoing::Form::Parts;
        outgoing.parts = utf8;
    } else {
        outgoing.form = Outgoing::Form::Utf8;
        outgoing.utf8 = utf8.joined();
    }
    outgoing.causedBy = causedBy;
    // The same received text queued to several connections: one buffer.
    const QList<WebSocketTextParts::Piece> &pieces = utf8.pieces();
    if (large && pieces.size() == 1 && pieces.first().length == pieces.first().owner.size())
        outgoing.share = WebSocketBudget::shareOf(pieces.first().owner);
    enqueue(socket, std::move(outgoing), quint64(utf8.size()));
}

void WebSocketOutbox::sendMade(QWebSocket *socket, Make make, quint64 bytes, QWebSocket *causedBy)
{
    if (isOpened(socket) && m_budget->transportOf(socket)) {
        const qsizetype frameBytes = qsizetype(socket->outgoingFrameSize());
        start(socket, [make = std::move(make), frameBytes] { return WebSocketTextFrame::masked(make(), frameBytes); },
              true, bytes, causedBy);
        return;
    }
    start(socket, std::move(make), false, bytes, causedBy);
}

void WebSocketOutbox::enqueue(QWebSocket *socket, Outgoing outgoing, quint64 bytes)
{
    const auto found = m_queues.find(socket);
    if (found == m_queues.end()) {
        write(socket, outgoing);
        return;
    }
    outgoing.bytes = bytes;
    outgoing.mark = m_budget->preparing(socket, bytes, outgoing.causedBy, outgoing.share);
    found->append(std::move(outgoing));
}

void WebSocketOutbox::start(QWebSocket *socket, Make make, bool framed, quint64 bytes, QWebSocket *causedBy)
{
    // A closed connection takes nothing, as QWebSocket takes nothing then.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    Outgoing outgoing;
    outgoing.form = Outgoing::Form::Made;
    outgoing.id = ++m_ids;
    outgoing.framed = framed;
    outgoing.causedBy = causedBy;
    outgoing.result = std::make_shared<QByteArray>();
    outgoing.bytes = bytes;
    outgoing.mark = m_budget->preparing(socket, bytes, causedBy);
    const QFuture<void> made =
        QtConcurrent::run(&m_pool, [make = std::move(make), result = outgoing.result] { *result = make(); });
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, alive = QPointer<QWebSocket>(socket), id = outgoing.id, result = outgoing.result] {
                watcher->deleteLater();
                if (!alive) {
                    // Its queue went with the socket.
                    WebSocketTextFrame::release(std::exchange(*result, QByteArray()));
                    return;
                }
                madeReady(alive.data(), id, result);
            });
    watcher->setFuture(made);
    connect(socket, &QObject::destroyed, this, &WebSocketOutbox::forget, Qt::UniqueConnection);
    m_queues[socket].append(std::move(outgoing));
}

void WebSocketOutbox::madeReady(QWebSocket *socket, quint64 id, const std::shared_ptr<QByteArray> &result)
{
    const auto found = m_queues.find(socket);
    Outgoing *made = nullptr;
    for (qsizetype i = 0; found != m_queues.end() && i < found->size() && !made; ++i) {
        if (found->at(i).id == id)
            made = &(*found)[i];
    }
    if (!made) {
        WebSocketTextFrame::release(std::exchange(*result, QByteArray()));
        return;
    }
    made->ready = true;
    drain(socket);
}

void WebSocketOutbox::drain(QWebSocket *socket)
{
    for (;;) {
        const auto found = m_queues.find(socket);
        if (found == m_queues.end())
            return;
        if (found->isEmpty()) {
            m_queues.erase(found);
            return;
        }
        if (found->first().form == Outgoing::Form::Made && !found->first().ready)
            return;
        Outgoing head = found->takeFirst();
        write(socket, head);
    }
}

void WebSocketOutbox::write(QWebSocket *socket, Outgoing &outgoing)
{
    if (outgoing.mark)
        m_budget->prepared(outgoing.mark);
    QAbstractSocket *transport = m_budget->transportOf(socket);
    const bool made = outgoing.form == Outgoing::Form::Made;
    const QByteArray utf8 = made ? std::exchange(*outgoing.result, QByteArray()) : outgoing.utf8;
    const bool raw = outgoing.framed || outgoing.form == Outgoing::Form::Parts;
    if (socket->state() != QAbstractSocket::ConnectedState || (raw && !transport)) {
        WebSocketTextFrame::release(utf8);
        releaseParts(outgoing);
        return;
    }
    const qint64 before = m_budget->unsent(socket);
    if (outgoing.form == Outgoing::Form::Text)
        socket->sendTextMessage(outgoing.text);
    else if (outgoing.framed)
        WebSocketTextFrame::writeFrames(transport, utf8);
    else if (outgoing.form == Outgoing::Form::Parts)
        WebSocketTextFrame::write(transport, outgoing.parts);
    else if (transport && !isOpened(socket))
        WebSocketTextFrame::write(transport, utf8);
    else
        socket->sendTextMessage(QString::fromUtf8(utf8)); // small: see send()
    m_budget->sent(socket, before, outgoing.causedBy, outgoing.share);
}

quint64 WebSocketOutbox::drop(QList<Outgoing> &queue)
{
    quint64 bytes = 0;
    for (Outgoing &outgoing : queue) {
        bytes += outgoing.bytes;
        if (outgoing.mark)
            m_budget->prepared(outgoing.mark);
        // One still being made is freed when its job reports back.
        if (outgoing.ready)
            WebSocketTextFrame::release(std::exchange(*outgoing.result, QByteArray()));
        releaseParts(outgoing);
    }
    queue.clear();
    return bytes;
}

void WebSocketOutbox::releaseParts(Outgoing &outgoing)
{
    QList<WebSocketTextParts::Piece> pieces = std::exchange(outgoing.parts, WebSocketTextParts()).pieces();
    for (WebSocketTextParts::Piece &piece : pieces)
        WebSocketTextFrame::release(std::exchange(piece.owner, QByteArray()));
}

void WebSocketOutbox::clear()
{
    qsizetype messages = 0;
    quint64 bytes = 0;
    for (QList<Outgoing> &queue : m_queues) {
        messages += queue.size();
        bytes += drop(queue);
    }
    m_queues.clear();
    logDropped("stopped", messages, bytes);
}

void WebSocketOutbox::logDropped(const char *reason, qsizetype messages, quint64 bytes)
{
    if (messages == 0)
        return;
    VX_INFO("[SYNC][WEBSOCKET] op=send status=dropped reason=" << reason << " messages=" << messages
                                                               << " bytes=" << bytes);
}

void WebSocketOutbox::forget(QObject *socket)
{
    // Only compared: the socket is being destroyed.
    for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == socket) {
            const qsizetype messages = it->size();
            logDropped("gone", messages, drop(*it));
            m_queues.erase(it);
            break;
        }
    }
    for (auto it = m_opened.begin(); it != m_opened.end(); ++it) {
        if (static_cast<const QObject *>(*it) == socket) {
            m_opened.erase(it);
            break;
        }
    }
}
