#include "websocketsyncrelay.h"

#include "shared/logging.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace {
using M = WebSocketMessages;

QByteArray relayCompactText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON string with its quotes.
QByteArray relayQuoted(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString relayNoMasterText()
{
    return QCoreApplication::translate("WebSocketPeer", "Нет связи с главным терминалом");
}
}

WebSocketSyncRelay::WebSocketSyncRelay(AppEnv *env, Sender send, QObject *parent)
    : QObject(parent), m_messages(env), m_send(std::move(send))
{
    connect(&m_tick, &QTimer::timeout, this, &WebSocketSyncRelay::tick);
}

QFuture<void> WebSocketSyncRelay::passOn(QWebSocket *source, const WebSocketEnvelope &envelope,
                                         const QByteArray &utf8, QWebSocket *masterLink, const QString &device)
{
    PassedOn passed{source, envelope.from, envelope.requestId, masterLink, std::make_shared<QPromise<void>>()};
    passed.done->start();
    if (!masterLink) {
        fail(passed, "no-master", relayNoMasterText());
        return passed.done->future();
    }
    // The request under this terminal's own request id and own "from", so
    // that any master answers it by name on this link; the device it comes
    // from in a key of its own, which a master that counts slots by device
    // reads and any other ignores. Its keys in the order the writer puts
    // them, the rows as they came: the payload stays in the received text
    // and is joined to the rest only where the frames are made.
    const QJsonObject own = m_messages.sync({});
    const QString ownId = own.value(M::REQUEST_ID).toString();
    WebSocketTextParts text(QByteArrayLiteral("{\"cmd\":") + relayQuoted(M::CMD_SYNC)
                            + QByteArrayLiteral(",\"device\":") + relayQuoted(device)
                            + QByteArrayLiteral(",\"from\":") + relayQuoted(own.value(M::FROM).toString())
                            + QByteArrayLiteral(",\"payload\":"));
    envelope.appendPayloadTo(text, utf8);
    text.append(QByteArrayLiteral(",\"request_id\":") + relayQuoted(ownId) + QByteArrayLiteral(",\"type\":")
                + relayQuoted(M::TYPE_REQUEST) + '}');
    return send(passed, ownId, text);
}

QFuture<void> WebSocketSyncRelay::send(const PassedOn &passed, const QString &ownId,
                                       const WebSocketTextParts &ownText)
{
    VX_DEBUG("[SYNC][WEBSOCKET] op=pass_on from=" << passed.senderId << " request_id=" << passed.senderRequestId
                                                  << " as=" << ownId);
    const QFuture<void> answered = passed.done->future();
    QWebSocket *link = passed.link;
    QWebSocket *source = passed.source;
    PassedOn &waiting = m_passedOn.insert(ownId, passed).value();
    waiting.boundMs = answerBoundMs(quint64(ownText.size()), m_answerTimeoutMs, m_answerMsPerMiB);
    if (!m_tick.isActive()) {
        // Fine enough for the shortest bound a test sets, once a second at most.
        m_tick.start(qBound(10, m_answerTimeoutMs / 10, 1000));
        m_clock.start();
    }
    // What waits for the master counts for the sender it came from.
    m_send(link, ownText, source);
    return answered;
}

bool WebSocketSyncRelay::takeAnswer(QWebSocket *link, const QJsonObject &response, bool ownName)
{
    const QString ownId = response.value(M::REQUEST_ID).toString();
    const auto found = m_passedOn.constFind(ownId);
    if (found == m_passedOn.constEnd())
        return false;
    if (found->link != link) {
        VX_WARNING("[SYNC][WEBSOCKET] op=sync status=ignored reason=not-the-master-link request_id="
                   << ownId << " from=" << response.value(M::FROM).toString());
        return true;
    }
    if (!ownName)
        return false;
    const PassedOn passed = *found;
    m_passedOn.erase(found);
    const bool ok = response.value(M::STATUS).toString() == M::STATUS_OK;
    const QString message = response.value(M::ERROR_MESSAGE).toString();
    // A refusal for room names whose: the master's, or the device's own
    // there, counted under its "from".
    answer(passed, ok, response.value(M::ERROR_DESCRIPTION).toString(), message);
    return true;
}

void WebSocketSyncRelay::linkLost(QWebSocket *link)
{
    QList<PassedOn> lost;
    for (auto it = m_passedOn.begin(); it != m_passedOn.end();) {
        // One whose link went unannounced is lost with it too.
        if (it->link && it->link != link) {
            ++it;
            continue;
        }
        lost.append(*it);
        it = m_passedOn.erase(it);
    }
    for (const PassedOn &passed : std::as_const(lost))
        fail(passed, "master-lost", relayNoMasterText());
}

void WebSocketSyncRelay::clear()
{
    for (const PassedOn &passed : std::as_const(m_passedOn))
        passed.done->finish();
    m_passedOn.clear();
    m_tick.stop();
}

void WebSocketSyncRelay::tick()
{
    const qint64 elapsed = m_clock.restart();
    QList<PassedOn> expired;
    for (auto it = m_passedOn.begin(); it != m_passedOn.end();) {
        if (!m_held || !m_held(it->link))
            it->waitedMs += elapsed;
        if (it->waitedMs < it->boundMs) {
            ++it;
            continue;
        }
        expired.append(*it);
        it = m_passedOn.erase(it);
    }
    if (m_passedOn.isEmpty())
        m_tick.stop();
    for (const PassedOn &passed : std::as_const(expired))
        fail(passed, "master-timeout", QCoreApplication::translate("WebSocketPeer", "Главный терминал не ответил"));
}

void WebSocketSyncRelay::fail(const PassedOn &passed, const char *reason, const QString &errorMessage)
{
    VX_WARNING("[SYNC][WEBSOCKET] op=sync status=error reason=" << reason << " to=" << passed.senderId
                                                                << " request_id=" << passed.senderRequestId);
    // The sender keeps its rows unsent and sends them again.
    answer(passed, false, QString(), errorMessage);
}

void WebSocketSyncRelay::answer(const PassedOn &passed, bool ok, const QString &errorDescription,
                                const QString &errorMessage)
{
    passed.done->finish();
    emit this->answered(passed.senderRequestId, ok, errorDescription, errorMessage);
    if (!passed.source || passed.source->state() != QAbstractSocket::ConnectedState)
        return; // the sender is gone; it sends its rows again when it is back
    const QJsonObject response = m_messages.response(M::CMD_SYNC, passed.senderId, passed.senderRequestId, {},
                                                     ok, errorDescription, errorMessage);
    m_send(passed.source, WebSocketTextParts(relayCompactText(response)), nullptr);
}
