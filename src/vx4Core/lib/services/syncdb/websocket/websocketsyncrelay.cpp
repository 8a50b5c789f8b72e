#include "websocketsyncrelay.h"

#include "shared/logging.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace {
using M = WebSocketMessages;

QString relayCompactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString relayNoMasterText()
{
    return QCoreApplication::translate("WebSocketPeer", "Нет связи с главным терминалом");
}
}

WebSocketSyncRelay::WebSocketSyncRelay(AppEnv *env, Sender send, QObject *parent)
    : QObject(parent), m_messages(env), m_send(std::move(send))
{
}

QFuture<void> WebSocketSyncRelay::passOn(QWebSocket *source, const QJsonObject &request,
                                         QWebSocket *masterLink)
{
    PassedOn passed{source, request.value(M::FROM).toString(), request.value(M::REQUEST_ID).toString(),
                    masterLink, std::make_shared<QPromise<void>>()};
    passed.done->start();
    const QFuture<void> answered = passed.done->future();
    if (!masterLink) {
        fail(passed, "no-master", relayNoMasterText());
        return answered;
    }
    const QJsonObject own = m_messages.sync(request.value(M::PAYLOAD).toObject().value(M::DATA).toObject());
    const QString ownId = own.value(M::REQUEST_ID).toString();
    VX_DEBUG("[SYNC][WEBSOCKET] op=pass_on from=" << passed.senderId << " request_id=" << passed.senderRequestId
                                                  << " as=" << ownId);
    m_passedOn.insert(ownId, passed);
    QTimer::singleShot(m_answerTimeoutMs, this, [this, ownId] { expire(ownId); });
    m_send(masterLink, relayCompactText(own));
    return answered;
}

bool WebSocketSyncRelay::takeAnswer(QWebSocket *link, const QJsonObject &response)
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
    const PassedOn passed = *found;
    m_passedOn.erase(found);
    const bool ok = response.value(M::STATUS).toString() == M::STATUS_OK;
    answer(passed, ok, response.value(M::ERROR_DESCRIPTION).toString(),
           response.value(M::ERROR_MESSAGE).toString());
    return true;
}

void WebSocketSyncRelay::linkLost(QWebSocket *link)
{
    QList<PassedOn> lost;
    for (auto it = m_passedOn.begin(); it != m_passedOn.end();) {
        if (it->link != link) {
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
}

void WebSocketSyncRelay::expire(const QString &ownRequestId)
{
    const auto found = m_passedOn.constFind(ownRequestId);
    if (found == m_passedOn.constEnd())
        return;
    const PassedOn passed = *found;
    m_passedOn.erase(found);
    fail(passed, "master-timeout",
         QCoreApplication::translate("WebSocketPeer", "Главный терминал не ответил"));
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
    if (!passed.source || passed.source->state() != QAbstractSocket::ConnectedState)
        return; // the sender is gone; it sends its rows again when it is back
    const QJsonObject response = m_messages.response(M::CMD_SYNC, passed.senderId, passed.senderRequestId, {},
                                                     ok, errorDescription, errorMessage);
    m_send(passed.source, relayCompactText(response));
}
