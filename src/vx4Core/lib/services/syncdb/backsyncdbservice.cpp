#include "backsyncdbservice.h"

#include "appcore/appenv.h"
#include "appcore/futureoutcome.h"
#include "models/syncmodel.h"
#include "repos/envrepo.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "services/syncdb/shared/tablebatch.h"
#include "services/vxapi/networkexception.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiexception.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonValue>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>

namespace {
constexpr qint64 allowedClockSkewSeconds = 300;
constexpr int reportEveryNthFailure = 5;
constexpr qint64 noGiveUp = std::numeric_limits<qint64>::max();
// How often a job waiting for the server looks at its give-up time, which
// may be set while it waits.
constexpr unsigned long answerPollMs = 10;

StopException givenUpFailure()
{
    return StopException(QStringLiteral("stopped"),
                         QStringLiteral("the time for the server ran out; the rows stay unsent"));
}

const QString postOperation = QStringLiteral("post");
const QString patchOperation = QStringLiteral("patch");
const QString deleteOperation = QStringLiteral("delete");

// The value of a finished future; a cancelled one counts as a failure.
template<typename T>
T awaitResult(QFuture<T> future)
{
    future.waitForFinished(); // rethrows a stored failure
    if (future.isCanceled() || future.resultCount() == 0)
        throw AppException();
    return future.result();
}

void awaitDone(QFuture<void> future)
{
    future.waitForFinished();
}

// The server itself refused (an HTTP error status), as opposed to a request
// that never got an answer: the API client reports both as its exception.
bool serverRefused(const AppException &e)
{
    const auto *refusal = dynamic_cast<const VXAPIException *>(&e);
    return refusal && refusal->error() >= QNetworkReply::ContentAccessDenied;
}

bool isRequestOperation(const QString &operation)
{
    return operation == postOperation || operation == patchOperation
        || operation == deleteOperation;
}

// Where the uuids of `http_sync` rows the server took but whose mark could
// not be written wait for the next push, beside the point database: a quit
// or a crash before the mark went through must not send them again.
QString deliveredMarksPath()
{
    const QString file = openedPointDbFile();
    return file.isEmpty() ? QString() : file + QStringLiteral("-delivered");
}

// Nothing when the file is there but cannot be read; `error` says why.
std::optional<QStringList> keptDeliveredMarks(QString *error)
{
    QFile file(deliveredMarksPath());
    if (file.fileName().isEmpty() || !file.exists())
        return QStringList();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QStringList uuids;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            uuids.append(QString::fromUtf8(line.trimmed()));
    }
    return uuids;
}

// Empty: the marks are written, and the file goes.
void keepDeliveredMarks(const QList<QString> &uuids)
{
    const QString path = deliveredMarksPath();
    if (path.isEmpty())
        return;
    if (uuids.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            VX_WARNING("[SYNC][HTTP] op=keepDelivered status=error path=" << path
                                                                         << " msg=" << QStringLiteral("not removed"));
        return;
    }
    QSaveFile file(path);
    QByteArray text;
    for (const QString &uuid : uuids)
        text += uuid.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        // Memory still holds them for this run's next push.
        VX_WARNING("[SYNC][HTTP] op=keepDelivered status=error path=" << path << " msg="
                                                                     << file.errorString());
    }
}

QFuture<QJsonObject> sendRequest(VXAPI *api, const QString &operation, const QJsonObject &body,
                                 const QString &endPoint)
{
    if (operation == postOperation)
        return api->requestCreate(body, endPoint);
    if (operation == patchOperation)
        return api->requestPatch(body, endPoint);
    return api->requestDelete(endPoint);
}

// At most one job of a kind: a running one is handed back instead.
QFuture<void> startUnlessRunning(QFuture<void> &running, std::function<void()> job)
{
    if (!running.isFinished())
        return running;
    running = QtConcurrent::run(QThreadPool::globalInstance(), std::move(job));
    return running;
}

QMap<QString, QString> identityMap(std::initializer_list<const char *> names)
{
    QMap<QString, QString> map;
    for (const char *name : names)
        map.insert(QLatin1String(name), QLatin1String(name));
    return map;
}
}

BackSyncDBService::BackSyncDBService(VXAPI *api, AppEnv *env, QObject *parent)
    : ISyncDBService(env, parent),
      m_api(api),
      m_backSyncTables({
          QStringLiteral("shift"), QStringLiteral("shift_amount"),
          QStringLiteral("shift_transaction"), QStringLiteral("order"),
          QStringLiteral("receipt"), QStringLiteral("receipt_item"),
          QStringLiteral("receipt_item_status_at"), QStringLiteral("receipt_item_recipe_change"),
          QStringLiteral("receipt_payment"), QStringLiteral("client"), QStringLiteral("menu"),
          QStringLiteral("keg"), QStringLiteral("keg_action"), QStringLiteral("kkt"),
          QStringLiteral("kkt_task"), QStringLiteral("kkt_task_raw"), QStringLiteral("printer"),
          QStringLiteral("printer_task"), QStringLiteral("acquiring"), QStringLiteral("scanner"),
          QStringLiteral("scale"), QStringLiteral("order_screen_app"),
      }),
      m_syncTables(identityMap({
          "acquiring", "barcode", "barcode_truesign_remain", "client", "config", "department",
          "discount", "discount_step", "finance_category", "hall", "keg", "keg_action", "kkt",
          "kkt_payment_object", "kkt_task", "kkt_task_raw", "legal_entity", "menu",
          "menu_category", "menu_group", "menu_group_rule", "n_plus_one_to_client",
          "nomenclature", "nomenclature_category", "nomenclature_packaging", "order",
          "order_screen_app", "order_status", "payment_type", "printer", "printer_task",
          "promo_image", "receipt", "receipt_fiscal", "receipt_item",
          "receipt_item_recipe_change", "receipt_manual", "receipt_manual_item",
          "receipt_payment", "recipe", "recipe_change", "recipe_change_group",
          "recipe_change_group_rule", "recipe_change_to", "recipe_change_to_size",
          "recipe_item", "recipe_size", "scale", "scanner", "shift", "shift_amount",
          "shift_transaction", "supplier", "table", "table_booking", "table_booking_to_table",
          "tap", "user_general", "warehouse", "warehouse_remaining",
          "warehouse_writeoff_reason",
      })),
      m_httpEndpoints({
          {QStringLiteral("orders"), QStringLiteral("/orders")},
          {QStringLiteral("warehouse_inventory"), QStringLiteral("/warehouse/inventories")},
          {QStringLiteral("warehouse_invoice"), QStringLiteral("/warehouse/invoices")},
          {QStringLiteral("warehouse_writeoff"), QStringLiteral("/warehouse/writeoffs")},
      })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BackSyncDBService::update);
    connect(&env->isOnline, &PrivateEnvVariable::changed, this, &BackSyncDBService::run);
}

BackSyncDBService::~BackSyncDBService()
{
    // The jobs use this object; a reply they wait for is read on this thread.
    waitProcessingEvents(m_pull, QEventLoop::ExcludeUserInputEvents);
    waitProcessingEvents(m_push, QEventLoop::ExcludeUserInputEvents);
}

void BackSyncDBService::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

void BackSyncDBService::giveUpAt(QDeadlineTimer deadline)
{
    m_giveUpAt = deadline.isForever() ? noGiveUp : deadline.deadline();
    // A request whose token is renewed first starts only after the renewal.
    m_api->stopRequestsAt(deadline);
}

bool BackSyncDBService::givenUp() const
{
    const qint64 at = m_giveUpAt;
    return at != noGiveUp && QDeadlineTimer::current().deadline() >= at;
}

QJsonObject BackSyncDBService::awaitAnswer(const QFuture<QJsonObject> &answer) const
{
    // Polled: the time may be set while this waits, and no event loop runs
    // on this thread to tell it. An answer that comes later is not read, and
    // what the request carried counts as not sent.
    while (!answer.isFinished()) {
        if (givenUp())
            throw givenUpFailure();
        QThread::msleep(answerPollMs);
    }
    return awaitResult(answer);
}

SyncModel *BackSyncDBService::journal() const
{
    return env->syncModel.get();
}

bool BackSyncDBService::isConnect() const
{
    return env->isOnline.get();
}

// --- lifecycle (GUI thread) -------------------------------------------------

void BackSyncDBService::run()
{
    if (m_stopping)
        return;
    m_stopped = false;
    if (!env->isOnline.get()) {
        m_timer.stop();
        m_reportEachError = false;
        releaseFirstSync();
        emit syncFinished();
        return;
    }
    if (m_timer.isActive())
        return;
    update();
    if (env->lastUpdate.get() > 0) {
        // The point already holds data: the loading page need not wait for
        // the server.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_waitingFirstSync)
                    return;
                VX_DEBUG("[SYNC] op=firstSync status=released reason=local_data");
                releaseFirstSync();
                emit syncFinished();
            },
            Qt::QueuedConnection);
    }
}

void BackSyncDBService::update()
{
    whenFinished(terminalSync(m_withJournal), this, [this](const FutureOutcome &) {
        // The period runs from the end of each exchange.
        if (!m_stopped && env->isOnline.get())
            m_timer.start(env->syncConfig.get().http_sync_ms);
    });
    httpSync(m_withJournal);
}

void BackSyncDBService::stop()
{
    if (m_waitingFirstSync.exchange(true) == false)
        emit waitingFirstSyncChanged();
    m_reportEachError = true;
    m_stopped = true;
    m_timer.stop();

    // The jobs may wait for replies that are read on this thread, so it keeps
    // running its events (not the user's) until they ended.
    m_stopping = true;
    waitProcessingEvents(m_pull, QEventLoop::ExcludeUserInputEvents);
    waitProcessingEvents(m_push, QEventLoop::ExcludeUserInputEvents);
    m_stopping = false;

    // An exchange that ended meanwhile may have released the first
    // synchronisation; a new start must wait for a new one.
    if (m_waitingFirstSync.exchange(true) == false)
        emit waitingFirstSyncChanged();
    m_timer.stop();
}

void BackSyncDBService::forceSync()
{
    syncAndWait();
}

QFuture<void> BackSyncDBService::syncAndWait()
{
    if (!env->isOnline.get())
        return QtFuture::makeReadyFuture();
    m_timer.stop();
    waitProcessingEvents(terminalSync(m_withJournal), QEventLoop::AllEvents);
    waitProcessingEvents(httpSync(m_withJournal), QEventLoop::AllEvents);
    m_timer.start(env->syncConfig.get().http_sync_ms);
    return QtFuture::makeReadyFuture();
}

void BackSyncDBService::waitProcessingEvents(const QFuture<void> &job,
                                             QEventLoop::ProcessEventsFlags flags)
{
    if (job.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(job);
    if (!job.isFinished())
        loop.exec(flags);
}

QFuture<void> BackSyncDBService::terminalSync(bool withJournal)
{
    return startUnlessRunning(m_pull, [this, withJournal] { exchange(withJournal); });
}

QFuture<void> BackSyncDBService::httpSync(bool withJournal)
{
    return startUnlessRunning(m_push, [this, withJournal] { replayRequests(withJournal); });
}

bool BackSyncDBService::releaseFirstSync()
{
    bool expected = true;
    if (!m_waitingFirstSync.compare_exchange_strong(expected, false))
        return false;
    emit waitingFirstSyncChanged();
    emit firstSyncFinished();
    return true;
}

// --- the exchange (pool thread) ----------------------------------------------

void BackSyncDBService::exchange(bool withJournal)
{
    const SyncConfig config = env->syncConfig.get();
    if (!config.enabled)
        return;
    const int maxRows = config.rows_to_sent;
    int sent = 0;
    try {
        QStringList uuids;
        QJsonArray body;
        if (withJournal) {
            const QList<Sync> rows =
                awaitResult(journal()->unsyncEnities(m_journalBatch.limit(maxRows)));
            sent = int(rows.size());
            for (const Sync &row : rows) {
                uuids.append(row.uuid);
                QJsonObject fields = row.body;
                fields.insert(QStringLiteral("updated_by"), row.updated_by);
                body.append(QJsonObject{{QStringLiteral("table"), row.name},
                                        {QStringLiteral("fields"), fields}});
            }
        }

        if (!env->isOnline.get()) {
            m_reportEachError = false;
            releaseFirstSync();
            emit syncFinished();
            throw AppException();
        }

        if (givenUp())
            throw givenUpFailure();
        // The request itself ends at the give-up time, not only the wait
        // (never before it: its time-out then counts as the give-up, not as
        // a failure that would shrink the batch).
        int timeoutMs = config.http_sync_timeout_ms;
        const qint64 giveUpAt = m_giveUpAt;
        if (giveUpAt != noGiveUp)
            timeoutMs = int(std::clamp<qint64>(giveUpAt - QDeadlineTimer::current().deadline(), 1,
                                               qMax(1, timeoutMs)));
        // Ask again for one period before the stored time, so a change the
        // server stamped while the last answer travelled is not missed.
        const qlonglong updateAt = env->lastUpdate.get() - config.http_sync_ms / 1000;
        const QJsonObject answer = awaitAnswer(
            m_api->requestSyncDB(body, updateAt, m_syncTables.keys(), timeoutMs));
        const qint64 timestamp = answer.value(QLatin1String("timestamp")).toInteger();
        const QJsonValue tablesValue = answer.value(QLatin1String("tables"));
        // An empty array is how a server writes an empty map; anything else
        // that is not an object would pass as "nothing changed" and move the
        // watermark past rows never received.
        const bool noTables = tablesValue.isUndefined()
            || (tablesValue.isArray() && tablesValue.toArray().isEmpty());
        if (!noTables && !tablesValue.isObject()) {
            VX_WARNING("[SYNC] op=readAnswer status=error msg="
                       << QStringLiteral("tables is not an object"));
            throw AppException();
        }
        const QJsonObject tables = tablesValue.toObject();

        // The answer's tables, the watermark and the marks of the rows sent
        // are written in one turn with the peers' batches: a large batch
        // written meanwhile would keep them past the busy timeout. The wait
        // for the turn ends at the give-up time.
        std::optional<ReceivedWriteTurn> turn;
        {
            const BatchGiveUp giveUp(&m_giveUpAt);
            turn.emplace();
        }
        // A table that cannot be written does not keep the others out; the
        // exchange still fails, so the next one asks for all of it again.
        bool tableFailed = false;
        for (auto it = tables.constBegin(); it != tables.constEnd(); ++it) {
            // The tables written stay; the watermark does not move, so the
            // next exchange asks for all of them again.
            if (givenUp())
                throw givenUpFailure();
            const QString local = m_syncTables.value(it.key());
            if (local.isEmpty())
                continue;
            if (!it.value().isArray()) {
                VX_WARNING("[SYNC] op=readAnswer status=error table="
                           << it.key() << " msg=" << QStringLiteral("not an array"));
                tableFailed = true;
                continue;
            }
            const QJsonArray rows = it.value().toArray();
            if (rows.isEmpty())
                continue;
            emit tableSyncing(local);
            try {
                updateTable(local, rows);
            } catch (const AppException &) {
                tableFailed = true;
                continue;
            }
            emit tableSynced(local);
        }
        if (tableFailed)
            throw AppException();

        if (timestamp != 0) {
            // Stored first: a watermark that moved only in memory would be
            // lost at the next start while this run skipped its rows.
            ENVRepo::insertENV(QStringLiteral("last_update"), timestamp);
            env->lastUpdate.set(timestamp);
            checkClock(timestamp);
        }

        awaitDone(journal()->synced(uuids));

        if (m_journalBatch.succeeded(sent, maxRows))
            VX_DEBUG("[SYNC] op=batch status=grow rows=" << m_journalBatch.limit(maxRows));

        VX_DEBUG("[SYNC] op=sent status=ok");
        emit syncFinished();
        m_pullFailures = 0;
        m_reportEachError = false;
        releaseFirstSync();
        emit timeout(config.http_sync_ms);
    } catch (const AppException &e) {
        if (givenUp()) {
            VX_WARNING("[SYNC] op=sent status=stopped reason=deadline unsent=" << sent);
            return;
        }
        const auto *network = dynamic_cast<const NetworkException *>(&e);
        if (network && network->isTransientError()) {
            m_journalBatch.failed(sent);
            VX_WARNING("[SYNC] op=batch status=shrink rows=" << m_journalBatch.limit(maxRows));
        }
        reportSyncError(e);
    } catch (...) {
        reportSyncError(AppException());
    }
}

void BackSyncDBService::updateTable(const QString &table, const QJsonArray &rows)
{
    m_tables.updateTable(table, rows, "[SYNC]");
}

void BackSyncDBService::checkClock(qint64 serverTime)
{
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    if (qAbs(now.toSecsSinceEpoch() - serverTime) <= allowedClockSkewSeconds)
        return;
    emit error(tr("Неправильно установлено время!"),
               tr("Действительное время: %1. На устройстве: %2")
                   .arg(QDateTime::fromSecsSinceEpoch(serverTime).toString(),
                        now.toLocalTime().toString()));
}

void BackSyncDBService::reportSyncError(const AppException &e)
{
    VX_WARNING("[SYNC][HTTP] op=sent status=error msg=" << e.message()
                                                        << " desc=" << e.description());
    // The server's own refusals are shown every time; anything else (the
    // network, the database, offline) on every fifth failure, or at once
    // until the first exchange succeeded.
    if (!serverRefused(e)) {
        const int failures = ++m_pullFailures;
        if (failures < reportEveryNthFailure && !m_reportEachError)
            return;
        m_pullFailures = 0;
    }
    emit syncError(e.message());
    emit push(IService::SyncFailure,
              tr("Не удалось синхронизировать данные: %1 \n %2").arg(e.message(), e.description()),
              false);
}

// --- the push (pool thread) ------------------------------------------------------

void BackSyncDBService::replayRequests(bool withJournal)
{
    const SyncConfig config = env->syncConfig.get();
    if (!config.enabled)
        return;
    bool marked = false;
    int requested = 0; // rows read that have a request
    int sent = 0;
    try {
        // Requests the server took whose mark failed: they are marked
        // before anything else is read, and the replay stops while that
        // fails, so none of them goes out a second time. Likewise while
        // their file cannot be read: said once, not every cycle, as it
        // lasts until someone on site sees to the file.
        QString unreadable;
        const std::optional<QStringList> kept = keptDeliveredMarks(&unreadable);
        if (!kept) {
            const TextException e(QStringLiteral("delivered requests unreadable"),
                                  deliveredMarksPath() + QStringLiteral(": ") + unreadable);
            if (!m_deliveredUnreadable) {
                m_deliveredUnreadable = true;
                VX_WARNING("[SYNC][HTTP] op=readDelivered status=error path="
                           << deliveredMarksPath() << " msg=" << unreadable
                           << " desc=" << QStringLiteral("no request is sent until the file can be read"));
            }
            reportPushError(e, false);
            return;
        }
        if (m_deliveredUnreadable) {
            m_deliveredUnreadable = false;
            VX_INFO("[SYNC][HTTP] op=readDelivered status=ok path=" << deliveredMarksPath());
        }
        for (const QString &uuid : *kept) {
            if (!m_deliveredUnmarked.contains(uuid))
                m_deliveredUnmarked.append(uuid);
        }
        if (!m_deliveredUnmarked.isEmpty()) {
            markDelivered(m_deliveredUnmarked);
            m_deliveredUnmarked.clear();
            keepDeliveredMarks({});
            marked = true;
        }

        QList<Sync> rows;
        if (withJournal)
            rows = awaitResult(journal()->unsyncHttpEntities(config.rows_to_sent));

        // Kinds in name order, each kind's rows in journal order.
        QMap<QString, QList<Sync>> groups;
        QList<QString> withoutRequest;
        for (const Sync &row : std::as_const(rows)) {
            const QString operation = row.body.value(QLatin1String("type_operation")).toString();
            if (!m_httpEndpoints.contains(row.name) || !isRequestOperation(operation)) {
                withoutRequest.append(row.uuid);
            } else {
                groups[row.name].append(row);
                ++requested;
            }
        }
        // Nothing can ever send these: they leave the journal.
        if (!withoutRequest.isEmpty()) {
            markDelivered(withoutRequest);
            marked = true;
        }

        for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
            for (const Sync &row : group.value()) {
                if (givenUp())
                    throw givenUpFailure();
                QJsonObject body = row.body;
                const QString operation = body.take(QLatin1String("type_operation")).toString();
                QString endPoint = m_httpEndpoints.value(group.key());
                if (operation != postOperation) {
                    endPoint += QLatin1Char('/')
                        + QString::number(body.value(QLatin1String("id")).toInteger());
                }
                // Not cut at the give-up time: the server may have taken it
                // already, and these are documents it takes as new each time
                // they come. Its own time limit ends the wait, and only a
                // request that limit ended unanswered stays unsent.
                awaitResult(sendRequest(m_api, operation, body, endPoint));
                ++sent;
                // Noted on disk before the mark, which may wait long behind
                // another writer: a kill or a power cut meanwhile must not
                // send it again and create a second document on the server.
                m_deliveredUnmarked.append(row.uuid);
                keepDeliveredMarks(m_deliveredUnmarked);
                VX_DEBUG("[SYNC][HTTP] op=answered kind=" << group.key() << " uuid=" << row.uuid);
                // Marked at once, so a later failure does not send it again
                // either. A failed mark ends the replay, and the note has it
                // marked first next time.
                markDelivered({row.uuid});
                m_deliveredUnmarked.removeAll(row.uuid);
                keepDeliveredMarks(m_deliveredUnmarked);
                marked = true;
            }
        }
        if (marked)
            emit httpSyncFinished();
        m_pushFailures = 0;
        VX_DEBUG("[SYNC][HTTP] op=sent status=ok");
    } catch (const AppException &e) {
        if (marked)
            emit httpSyncFinished();
        if (givenUp() && m_deliveredUnmarked.isEmpty()) {
            VX_WARNING("[SYNC][HTTP] op=sent status=stopped reason=deadline sent="
                       << sent << " unsent=" << requested - sent);
            return;
        }
        reportPushError(e);
    } catch (...) {
        if (marked)
            emit httpSyncFinished();
        reportPushError(AppException());
    }
}

void BackSyncDBService::markDelivered(const QList<QString> &uuids)
{
    const ReceivedWriteTurn turn;
    awaitDone(journal()->httpSynced(uuids));
}

void BackSyncDBService::reportPushError(const AppException &e, bool logged)
{
    if (logged)
        VX_WARNING("[SYNC][HTTP] op=sent status=error msg=" << e.message()
                                                            << " desc=" << e.description());
    if (!serverRefused(e)) {
        if (++m_pushFailures < reportEveryNthFailure)
            return;
        m_pushFailures = 0;
    }
    emit push(IService::SyncFailure,
              tr("Не удалось синхронизировать http-данные: %1 \n %2")
                  .arg(e.message(), e.description()),
              false);
}

// --- direct requests and peer rows (pool thread) ----------------------------------

QFuture<QJsonObject> BackSyncDBService::httpRequestFuture(const QJsonObject &request)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, request]() -> QJsonObject {
        if (request.isEmpty())
            return {};
        const QString kind = request.constBegin().key(); // keys come in ascending order
        const QString path = m_httpEndpoints.value(kind);
        const QJsonValue value = request.value(kind);
        if (path.isEmpty() || !value.isObject())
            return {};
        QJsonObject object = value.toObject();
        const QString operation = object.take(QLatin1String("type_operation")).toString();
        if (!isRequestOperation(operation))
            return {};
        QString endPoint = path;
        if (operation != postOperation) {
            endPoint += QLatin1Char('/')
                + QString::fromLatin1(QUrl::toPercentEncoding(
                    object.value(QLatin1String("uuid")).toString()));
        }
        return awaitResult(sendRequest(m_api, operation, object, endPoint));
    });
}

void BackSyncDBService::insertBackSync(const QJsonObject &changes)
{
    auto job = QtConcurrent::run(QThreadPool::globalInstance(), [this, changes] {
        try {
            const ReceivedWriteTurn turn;
            journalBackSync(changes);
        } catch (const AppException &e) {
            VX_CRITICAL("[SYNC] op=insertBackSync status=error msg=" << e.message()
                                                                     << " desc=" << e.description());
        }
    });
    Q_UNUSED(job);
}

void BackSyncDBService::journalBackSync(const QJsonObject &changes)
{
    QList<Sync> rows;
    for (const QString &table : std::as_const(m_backSyncTables)) {
        if (!changes.contains(table))
            continue;
        const QJsonArray elements = changes.value(table).toArray();
        for (const QJsonValue &element : elements) {
            const QJsonObject object = element.toObject();
            Sync row;
            row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.entity_uuid = object.value(QLatin1String("uuid")).toString();
            row.name = table;
            row.body = object;
            row.is_sync = false;
            row.updated_by = object.value(QLatin1String("updated_by")).toInt();
            row.updated_at = object.value(QLatin1String("updated_at")).toInteger();
            rows.append(row);
        }
    }
    QFuture<void> written = journal()->insertChecked(rows);
    written.waitForFinished(); // rethrows the write's failure
    if (written.isCanceled())
        throw AppException(); // dropped unwritten
}
