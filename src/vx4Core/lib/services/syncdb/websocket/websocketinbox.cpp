#include "websocketinbox.h"

#include "services/syncdb/websocket/websocketmessages.h"
#include "shared/logging.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace {
using M = WebSocketMessages;

}

WebSocketInbox::WebSocketInbox(Deliver deliver, Held held, QObject *parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_held(std::move(held))
{
}

WebSocketIncoming WebSocketInbox::read(const QString &text)
{
    return read(text.toUtf8());
}

WebSocketIncoming WebSocketInbox::read(QByteArray utf8)
{
    WebSocketIncoming incoming;
    incoming.utf8 = std::move(utf8);
    incoming.envelope = WebSocketEnvelope::read(incoming.utf8);
    const WebSocketEnvelope &envelope = incoming.envelope;
    if (!envelope.valid || (envelope.type == M::TYPE_REQUEST && envelope.cmd == M::CMD_SYNC))
        return incoming;
    const QJsonDocument document = QJsonDocument::fromJson(incoming.utf8);
    incoming.utf8.clear();
    if (!document.isObject())
        incoming.envelope.valid = false;
    else
        incoming.object = document.object();
    return incoming;
}

void WebSocketInbox::push(QWebSocket *source, QString text)
{
    auto found = m_queues.find(source);
    if (found == m_queues.end() && text.size() <= SmallChars) {
        m_deliver(source, read(text));
        return;
    }
    if (found == m_queues.end())
        found = m_queues.insert(source, Queue{{}, 0, false, ++m_generation});
    QByteArray utf8 = text.toUtf8();
    text = QString(); // the larger form goes at once
    found->bytes += quint64(utf8.size());
    m_total += quint64(utf8.size());
    found->texts.enqueue(std::move(utf8));
    report(source, *found);
    if (!found->reading)
        readNext(source);
}

void WebSocketInbox::readNext(QWebSocket *source)
{
    auto found = m_queues.find(source);
    if (found == m_queues.end())
        return;
    if (found->texts.isEmpty()) {
        m_queues.erase(found);
        report(source, {});
        return;
    }
    found->reading = true;
    const quint64 generation = found->generation;
    QByteArray text = found->texts.dequeue();
    const quint64 bytes = quint64(text.size());
    auto *watcher = new QFutureWatcher<WebSocketIncoming>(this);
    const QPointer<QWebSocket> alive = source;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source, alive, generation, bytes] {
        watcher->deleteLater();
        const auto queue = m_queues.find(source);
        if (queue == m_queues.end() || queue->generation != generation || !alive)
            return; // forgotten meanwhile
        queue->reading = false;
        queue->bytes -= qMin(queue->bytes, bytes);
        m_total -= qMin(m_total, bytes);
        report(source, *queue);
        if (watcher->future().resultCount() > 0)
            m_deliver(source, watcher->future().result());
        readNext(source);
    });
    // The text moves into the job; what is not kept is freed there.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [text = std::move(text)]() mutable {
        return read(std::exchange(text, QByteArray()));
    }));
}

void WebSocketInbox::report(QWebSocket *source, const Queue &queue)
{
    if (m_held)
        m_held(source, queue.bytes, m_total);
}

void WebSocketInbox::forget(QWebSocket *source)
{
    const auto found = m_queues.find(source);
    if (found == m_queues.end())
        return;
    logDropped("gone", found->texts.size() + (found->reading ? 1 : 0), found->bytes);
    m_total -= qMin(m_total, found->bytes);
    m_queues.erase(found);
    report(source, {});
}

void WebSocketInbox::clear()
{
    qsizetype messages = 0;
    for (const Queue &queue : std::as_const(m_queues))
        messages += queue.texts.size() + (queue.reading ? 1 : 0);
    logDropped("stopped", messages, m_total);
    m_queues.clear();
    m_total = 0;
    // The account forgets them too.
    if (m_held)
        m_held(nullptr, 0, 0);
}

// Nothing of a dropped message was answered, so its sender sends it again
// (the rows of a sync stay unsent on its side); the line says how much went.
void WebSocketInbox::logDropped(const char *reason, qsizetype messages, quint64 bytes)
{
    if (messages == 0)
        return;
    VX_INFO("[SYNC][WEBSOCKET] op=receive status=dropped reason=" << reason << " messages=" << messages
                                                                  << " bytes=" << bytes);
}
