#include "websocketiohandler.h"

#include "services/syncdb/websocket/websocketinitdbtext.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>
#include <utility>

namespace {
using M = WebSocketMessages;

// What a worker made of an initDB request, and the room it took for it.
struct InitDbAnswer
{
    WebSocketInitDbText::Result written;
    quint64 taken = 0;
};

// Reads the tables on the calling thread's connection and writes the answer
// into `envelope`, taking the room for its text from `account` when given.
// A failure of the read is kept as the answer's: the room taken so far is
// still given back.
InitDbAnswer readInitDb(const QList<QPair<QString, QString>> &tables, const QJsonObject &envelope,
                        const std::shared_ptr<WebSocketAccount> &account)
{
    InitDbAnswer answer;
    WebSocketInitDbText::Room room;
    if (account) {
        room = [&answer, &account](quint64 bytes) {
            if (!account->tryCharge(bytes))
                return false;
            answer.taken += bytes;
            return true;
        };
    }
    QString error;
    try {
        answer.written = WebSocketInitDbText::write(tables, envelope, room);
        return answer;
    } catch (const AppException &e) {
        error = e.message();
    } catch (...) {
        error = AppException().message();
    }
    answer.written = WebSocketInitDbText::Result();
    answer.written.outcome = WebSocketInitDbText::Result::Failed;
    answer.written.error = error;
    return answer;
}
}

WebSocketIOHandler::WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent), m_env(env), m_messages(env), m_updater(env, logic)
{
    // Owners relay these in queued connections, across threads too.
    qRegisterMetaType<QSharedPointer<QPromise<FlowResult>>>("QSharedPointer<QPromise<FlowResult>>");
    qRegisterMetaType<QList<KktTask>>("QList<KktTask>");
    qRegisterMetaType<QList<PrinterTask>>("QList<PrinterTask>");

    connect(this, &WebSocketIOHandler::initDbRequested, this, &WebSocketIOHandler::onInitDbRequested);
    connect(this, &WebSocketIOHandler::initDbResponse, this, &WebSocketIOHandler::onInitDbResponse);
    connect(this, &WebSocketIOHandler::syncRequested, this, &WebSocketIOHandler::onSyncRequested);
    connect(this, &WebSocketIOHandler::proccessFlow, this, &WebSocketIOHandler::onRunFlowRequested);
    connect(&m_updater, &EntitiesUpdater::updateEnvEntity, this, &WebSocketIOHandler::updateEnvEntity);
    // Emitted only by jobs that started while this terminal was the master.
    m_updater.setPassesOn(m_isMaster);
    connect(&m_updater, &EntitiesUpdater::needBackSync, this, &WebSocketIOHandler::needBackSync);
    connect(&m_updater, &EntitiesUpdater::kktTasksAssigned, this,
            &WebSocketIOHandler::kktTasksAssigned);
    connect(&m_updater, &EntitiesUpdater::printerTasksAssigned, this,
            &WebSocketIOHandler::printerTasksAssigned);
}

void WebSocketIOHandler::setMaster(bool isMaster)
{
    m_isMaster = isMaster;
    // Only the master hands received rows on for the server.
    m_updater.setJournal(isMaster ? m_backSyncJournal : EntitiesUpdater::Journal());
    m_updater.setPassesOn(isMaster);
}

void WebSocketIOHandler::setAccount(std::shared_ptr<WebSocketAccount> account)
{
    m_account = std::move(account);
}

void WebSocketIOHandler::setBackSyncJournal(EntitiesUpdater::Journal journal)
{
    m_backSyncJournal = std::move(journal);
    setMaster(m_isMaster);
}

QJsonObject WebSocketIOHandler::initDbRequest()
{
    const QJsonObject request = m_messages.initDb();
    m_awaitedInitDb.insert(request.value(M::REQUEST_ID).toString());
    return request;
}

VoidFuture WebSocketIOHandler::handleIncoming(QString message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return QtFuture::makeReadyFuture();
    return handleObject(document.object());
}

VoidFuture WebSocketIOHandler::handleObject(const QJsonObject &object)
{
    m_work = QtFuture::makeReadyFuture();
    if (object.value(M::FROM).toString() == m_messages.identity())
        return QtFuture::makeReadyFuture();

    const QString type = object.value(M::TYPE).toString();
    const QString cmd = object.value(M::CMD).toString();
    if (type == M::TYPE_REQUEST) {
        if (cmd == M::CMD_INIT_DB)
            emit initDbRequested(object);
        else if (cmd == M::CMD_SYNC)
            emit syncRequested(object);
        else if (cmd == M::CMD_RUN_FLOW)
            emit proccessFlow(object);
    } else if (type == M::TYPE_RESPONSE) {
        const QString requestId = object.value(M::REQUEST_ID).toString();
        const bool ok = object.value(M::STATUS).toString() == M::STATUS_OK;
        emit responseReceived(requestId, ok);
        if (cmd == M::CMD_INIT_DB) {
            if (!m_awaitedInitDb.remove(requestId)) {
                // A terminal never asks; nobody may fill this database unasked.
                VX_WARNING("[SYNCDB] op=initDB status=ignored reason=unsolicited request_id="
                           << requestId);
            } else if (!ok) {
                VX_WARNING("[SYNCDB] op=initDB status=error msg="
                           << object.value(M::ERROR_MESSAGE).toString()
                           << " desc=" << object.value(M::ERROR_DESCRIPTION).toString());
            } else {
                emit initDbResponse(object.value(M::PAYLOAD).toObject());
            }
        } else if (cmd == M::CMD_SYNC) {
            emit syncFinished();
        } else if (cmd == M::CMD_RUN_FLOW) {
            emit flowResult(object);
        }
    }
    return std::exchange(m_work, QtFuture::makeReadyFuture());
}

VoidFuture WebSocketIOHandler::handleObjectOn(QObject *connection, const QJsonObject &object)
{
    m_connection = connection;
    const VoidFuture work = handleObject(object);
    m_connection = nullptr;
    return work;
}

void WebSocketIOHandler::respond(const QJsonObject &request, const QString &cmd,
                                 const QJsonObject &payload, bool ok,
                                 const QString &errorDescription, const QString &errorMessage,
                                 const AnswerRoute &route)
{
    if (route.gone())
        return; // the asker's connection closed; nobody else gets its answer
    const QString from = request.value(M::FROM).toString();
    emit sendJson(m_messages.response(cmd, from, request.value(M::REQUEST_ID).toString(), payload,
                                      ok, errorDescription, errorMessage),
                  from, route.connection);
}

void WebSocketIOHandler::onInitDbRequested(QJsonObject payload)
{
    const QJsonObject request = payload;
    QList<QPair<QString, QString>> tables;
    for (const QJsonValue &value : request.value(M::PAYLOAD).toObject().value(M::TABLES).toArray()) {
        const QString name = value.toString();
        // Only a served name reaches the statement; any other reads as no table.
        tables.append({name, m_tablesUpdater.tables.value(name)});
    }
    const QString from = request.value(M::FROM).toString();
    const AnswerRoute route = AnswerRoute::on(m_connection);
    // The envelope is made here, where the identity is read.
    const QJsonObject envelope =
        m_messages.response(M::CMD_INIT_DB, from, request.value(M::REQUEST_ID).toString(), {}, true, {}, {});
    // Whole tables are read and written out on a worker: on this thread a
    // large one would stop the display for as long.
    const std::shared_ptr<WebSocketAccount> account = m_account;
    VX_DEBUG("[SYNCDB] op=initDB status=reading from=" << from << " tables=" << tables.size());
    m_work = whenFinished(QtConcurrent::run(readInitDb, tables, envelope, account),
                          [this, request, from, route, account](QFuture<InitDbAnswer> done) {
        using Result = WebSocketInitDbText::Result;
        InitDbAnswer answer;
        if (done.resultCount() > 0) {
            answer = done.takeResult();
        } else {
            answer.written.outcome = Result::Failed;
            answer.written.error = AppException().message();
        }
        switch (answer.written.outcome) {
        case Result::Failed:
            VX_CRITICAL("[SYNCDB] op=initDB status=error table=" << answer.written.failedTable
                                                                 << " db-error=" << answer.written.error);
            respond(request, M::CMD_INIT_DB, {}, false, answer.written.error, QString(), route);
            break;
        case Result::NoRoom:
            if (!route.gone())
                emit busy(request, route.connection);
            break;
        case Result::Written:
            if (route.gone()) {
                VX_DEBUG("[SYNCDB] op=initDB status=dropped reason=link-gone from="
                         << from << " bytes=" << answer.written.text.size());
                break;
            }
            if (m_sendRoom && !m_sendRoom(quint64(answer.written.text.size()))) {
                emit busy(request, route.connection);
            } else {
                VX_DEBUG("[SYNCDB] op=initDB status=answered from=" << from
                                                                    << " bytes=" << answer.written.text.size());
                emit sendText(std::exchange(answer.written.text, QByteArray()), from, route.connection);
            }
            break;
        }
        // The text is the socket's now, counted there as bytes to send.
        if (account)
            account->release(answer.taken);
    });
}

void WebSocketIOHandler::onInitDbResponse(QJsonObject payload)
{
    bool allApplied = true;
    // Ascending names: "order" lands before "receipt".
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) {
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        const QString table = it.key();
        if (!m_messages.syncTables.contains(table)) {
            VX_WARNING("[SYNCDB] op=initDB status=ignored reason=unlisted-table table=" << table);
            continue;
        }
        emit tableSyncing(table);
        try {
            m_tablesUpdater.updateTable(table, rows);
        } catch (const AppException &e) {
            // The other tables still load; the load as a whole is not finished.
            VX_WARNING("[SYNCDB] op=initDB status=error table=" << table << " msg=" << e.message()
                                                                << " desc=" << e.description());
            allApplied = false;
            continue;
        }
        emit tableSynced(table);
    }
    if (allApplied && m_firstSync) {
        m_firstSync = false;
        emit firstSyncFinished();
    }
    emit syncFinished();
}

QFuture<void> WebSocketIOHandler::applySync(const QJsonObject &request)
{
    return m_updater.update(request.value(M::PAYLOAD).toObject().value(M::DATA).toObject());
}

// The rows of a sync request received as text, parsed on the job's thread;
// the text is freed as soon as it is parsed. A text that passed the
// envelope read and is no JSON object after all applies nothing: the job
// fails, and its sender hears "error".
std::function<QJsonObject()> WebSocketIOHandler::syncRows(const WebSocketEnvelope &envelope, const QByteArray &utf8)
{
    return [text = utf8, from = envelope.from, requestId = envelope.requestId]() mutable {
        const QJsonDocument document = QJsonDocument::fromJson(std::exchange(text, QByteArray()));
        if (!document.isObject()) {
            VX_WARNING("[SYNC][WEBSOCKET] op=sync status=error reason=malformed request_id=" << requestId
                                                                                             << " from=" << from);
            throw TextException(QCoreApplication::translate("WebSocketIOHandler", "Изменения не приняты"),
                                QCoreApplication::translate("WebSocketIOHandler", "Запрос не читается"));
        }
        return document.object().value(M::PAYLOAD).toObject().value(M::DATA).toObject();
    };
}

QFuture<void> WebSocketIOHandler::applySyncText(const WebSocketEnvelope &envelope, const QByteArray &utf8)
{
    return m_updater.update(syncRows(envelope, utf8));
}

QFuture<void> WebSocketIOHandler::serveSync(const WebSocketEnvelope &envelope, const QByteArray &utf8,
                                            const AnswerRoute &route)
{
    const QFuture<void> applied = m_updater.update(syncRows(envelope, utf8));
    const QJsonObject request{{M::FROM, envelope.from}, {M::REQUEST_ID, envelope.requestId}};
    return whenFinished(applied, [this, request, route](QFuture<void> done) { answerSync(request, done, route); });
}

QFuture<void> WebSocketIOHandler::serveSync(const WebSocketEnvelope &envelope, const QByteArray &utf8)
{
    return serveSync(envelope, utf8, AnswerRoute());
}

void WebSocketIOHandler::onSyncRequested(QJsonObject payload)
{
    const QJsonObject request = payload;
    const auto serve = [this, request] {
        return whenFinished(applySync(request),
                            [this, request](QFuture<void> done) { answerSync(request, done, AnswerRoute()); });
    };
    // One after another, in the order they came: a job holds a pool thread,
    // or has the pool start another while it waits for the writer (see
    // ReceivedWriteTurn), so a burst started at once would start as many.
    if (m_syncsInTurn.isFinished()) {
        m_syncsInTurn = m_work = serve();
        return;
    }
    auto served = std::make_shared<QPromise<void>>();
    served->start();
    whenFinished(m_syncsInTurn, [this, serve, served](QFuture<void>) {
        whenFinished(serve(), [served](QFuture<void>) { served->finish(); });
    });
    m_syncsInTurn = m_work = served->future();
}

// Answered once the rows are stored (on the master: and journalled for the
// server), so the sender marks them sent only then.
void WebSocketIOHandler::answerSync(const QJsonObject &request, QFuture<void> done, const AnswerRoute &route)
{
    bool ok = true;
    QString description;
    QString message;
    try {
        done.waitForFinished(); // rethrows the job's first failure
    } catch (const AppException &e) {
        ok = false;
        description = e.description();
        message = e.message();
    } catch (...) {
        const AppException unknown;
        ok = false;
        description = unknown.description();
        message = unknown.message();
    }
    emit syncServed(request.value(M::REQUEST_ID).toString(), ok, description, message);
    respond(request, M::CMD_SYNC, {}, ok, description, message, route);
}

void WebSocketIOHandler::onRunFlowRequested(QJsonObject obj)
{
    const QJsonObject request = obj;
    const auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    const AnswerRoute route = AnswerRoute::on(m_connection);
    // Every request gets an answer: a result, a failure, or a promise that
    // was dropped unfinished (cancelled without a result).
    m_work = whenFinished(promise->future(), [this, request, route](QFuture<FlowResult> done) {
        answerFlow(request, done, route);
    });
    emit runFlow(request.value(M::FLOW_NAME).toString(), request.value(M::ARGS).toObject(), promise);
}

void WebSocketIOHandler::answerFlow(const QJsonObject &request, QFuture<FlowResult> done,
                                    const AnswerRoute &route)
{
    try {
        if (done.resultCount() == 0) {
            done.waitForFinished(); // rethrows the failure it finished with
            throw AppException();   // dropped, or finished without any result
        }
        const FlowResult result = done.result();
        const bool failed = result.isFailure();
        respond(request, M::CMD_RUN_FLOW, {}, !failed, result.second(), result.first(), route);
    } catch (const AppException &e) {
        respond(request, M::CMD_RUN_FLOW, {}, false, e.description(), e.message(), route);
    } catch (...) {
        const AppException unknown;
        respond(request, M::CMD_RUN_FLOW, {}, false, unknown.description(), unknown.message(), route);
    }
}
