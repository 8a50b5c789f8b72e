#include "websocketinbox.h"

#include "services/syncdb/websocket/websocketmessages.h"
#include "shared/logging.h"
#include "shared/memorytuning.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace {
using M = WebSocketMessages;

quint64 heldAsUtf16(const QString &text)
{
    return quint64(text.size()) * sizeof(QChar);
}
}

WebSocketInbox::WebSocketInbox(Deliver deliver, Held held, QObject *parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_held(std::move(held))
{
    m_readers.setMaxThreadCount(2);
}

// Its readers post to it: they end first.
WebSocketInbox::~WebSocketInbox()
{
    m_readers.waitForDone();
}

bool WebSocketInbox::isParsedHere(const WebSocketEnvelope &envelope)
{
    return envelope.valid && !(envelope.type == M::TYPE_REQUEST && envelope.cmd == M::CMD_SYNC);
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
    if (!isParsedHere(incoming.envelope))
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
    if (found == m_queues.end()) {
        found = m_queues.insert(source, Queue());
        found->generation = ++m_generation;
    }
    count(*found, 0, heldAsUtf16(text));
    found->cost += WebSocketEnvelope::mostCost(quint64(text.size()));
    found->texts.enqueue(std::move(text));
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
    const quint64 taken = ++found->taken;
    QString text = found->texts.dequeue();
    found->readingCost = WebSocketEnvelope::mostCost(quint64(text.size()));
    // While it is converted its UTF-8 grows beside it: as many bytes as it
    // has characters, for the ASCII that JSON mostly is.
    const quint64 waited = heldAsUtf16(text);
    found->readingBytes = waited + quint64(text.size());
    count(*found, waited, found->readingBytes);
    report(source, *found);
    auto *watcher = new QFutureWatcher<WebSocketIncoming>(this);
    // What reports back later holds the connection only by this guard.
    const QPointer<QWebSocket> alive = source;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, alive, generation] {
        watcher->deleteLater();
        if (!alive)
            return; // gone meanwhile
        QWebSocket *source = alive.data();
        const auto queue = m_queues.find(source);
        if (queue == m_queues.end() || queue->generation != generation)
            return; // forgotten meanwhile
        queue->reading = false;
        count(*queue, std::exchange(queue->readingBytes, 0), 0);
        // What it may cost leaves once it is handed on, and charged if admitted.
        const quint64 cost = std::exchange(queue->readingCost, 0);
        report(source, *queue);
        if (watcher->future().resultCount() > 0)
            deliverLarge(source, watcher->future().takeResult());
        const auto read = m_queues.find(source);
        if (read == m_queues.end() || read->generation != generation)
            return; // forgotten while it was handed on
        read->cost -= qMin(read->cost, cost);
        readNext(source);
    });
    // The text moves into the job and goes as soon as it is converted; what
    // is not kept of its UTF-8 is freed there too.
    watcher->setFuture(QtConcurrent::run(&m_readers, [this, alive, generation, taken, text = std::move(text)]() mutable {
        QByteArray utf8 = std::exchange(text, QString()).toUtf8();
        const quint64 bytes = quint64(utf8.size());
        // The guard is only copied here; it is looked at on the inbox's thread.
        QMetaObject::invokeMethod(
            this,
            [this, alive, generation, taken, bytes] {
                if (alive)
                    converted(alive.data(), generation, taken, bytes);
            },
            Qt::QueuedConnection);
        return read(std::move(utf8));
    }));
}

void WebSocketInbox::deliverLarge(QWebSocket *source, WebSocketIncoming incoming)
{
    const bool built = isParsedHere(incoming.envelope)
        && incoming.envelope.parsedCost() >= MemoryTuning::LargeBuildBytes;
    m_deliver(source, incoming);
    incoming = WebSocketIncoming();
    // What its parse built was freed on a reader thread, or here once it was
    // dropped: that heap would keep it resident (a sync's are given back
    // once its job ends).
    if (built)
        MemoryTuning::returnFreedSoon();
}

void WebSocketInbox::converted(QWebSocket *source, quint64 generation, quint64 taken, quint64 bytes)
{
    const auto queue = m_queues.find(source);
    if (queue == m_queues.end() || queue->generation != generation || queue->taken != taken || !queue->reading)
        return; // forgotten, or read already
    count(*queue, std::exchange(queue->readingBytes, bytes), bytes);
    report(source, *queue);
}

// A message counted at `from` bytes is held as `to` now.
void WebSocketInbox::count(Queue &queue, quint64 from, quint64 to)
{
    queue.bytes = queue.bytes - qMin(queue.bytes, from) + to;
    m_total = m_total - qMin(m_total, from) + to;
}

void WebSocketInbox::report(QWebSocket *source, const Queue &queue)
{
    if (m_held)
        m_held(source, queue.bytes, queue.cost, m_total);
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
        m_held(nullptr, 0, 0, 0);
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
