#include "services/syncdb/shared/entitiesupdater.h"

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shifttransaction.h"
#include "repos/devicerepo.h"
#include "services/syncdb/shared/receivedwriteturn.h"
#include "services/syncdb/shared/tablebatch.h"
#include "shared/logging.h"

#include <QHash>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>

namespace {

const QString UUID = QStringLiteral("uuid");
const QString UPDATED_AT = QStringLiteral("updated_at");

// A row without a text uuid cannot be matched with anything stored.
QString uuidOf(const QJsonObject &row)
{
    return row.value(UUID).toString();
}

qint64 updatedAtOf(const QJsonObject &row)
{
    return row.value(UPDATED_AT).toInteger(0);
}

// One object per distinct uuid, in order of first appearance: a later row
// wins key by key, keys only an earlier row had stay. `uuids` holds the
// uuid of each.
struct GroupedRows
{
    QList<QJsonObject> rows;
    QStringList uuids;
};

GroupedRows groupByUuid(const QJsonArray &rows)
{
    GroupedRows grouped;
    grouped.rows.reserve(rows.size());
    grouped.uuids.reserve(rows.size());
    QHash<QString, qsizetype> position;
    position.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        QString uuid = uuidOf(row);
        const auto found = position.constFind(uuid);
        if (found == position.constEnd()) {
            position.insert(uuid, grouped.rows.size());
            grouped.rows.append(row);
            grouped.uuids.append(std::move(uuid));
            continue;
        }
        QJsonObject &merged = grouped.rows[*found];
        for (auto it = row.constBegin(); it != row.constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    return grouped;
}

// The received row decides, unless the stored one is newer: a peer may replay
// old changes. Columns the received row lacks keep their stored values.
template<typename T>
std::optional<T> reconcile(const QJsonObject &received, const T &stored)
{
    T row;
    if (RowCodec<T>::isValid(stored)) {
        if (stored.updated_at > updatedAtOf(received))
            return std::nullopt;
        row = stored;
    }
    RowCodec<T>::applyJson(row, received);
    if (!RowCodec<T>::isValid(row))
        return std::nullopt;
    return row;
}

// Tasks never go back: new < in progress or interrupted < anything final.
int taskRank(const QString &status)
{
    if (status == KktTaskStatus::NEW)
        return 0;
    if (status == KktTaskStatus::IN_PROGRESS || status == KktTaskStatus::INTERRUPTED)
        return 1;
    return 2;
}

// The job running on this thread (each job runs whole on one pool thread).
struct ReceivedBatchJob
{
    // The first failure; the job's future fails with it once every table
    // was tried.
    std::unique_ptr<AppException> failure;
    // What the job tells others about its rows: run once they are committed,
    // dropped with them when they roll back, so nobody reads or acts on rows
    // that were never stored.
    QList<std::function<void()>> afterCommit;
};
thread_local ReceivedBatchJob *t_receivedBatchJob = nullptr;

void noteEntitiesJobFailure(const AppException &e)
{
    if (t_receivedBatchJob && !t_receivedBatchJob->failure)
        t_receivedBatchJob->failure.reset(e.clone());
}

void whenCommitted(std::function<void()> notice)
{
    if (t_receivedBatchJob)
        t_receivedBatchJob->afterCommit.append(std::move(notice));
    else
        notice();
}

// Logs a handler's failure once; the job goes on with the next table.
#define VX_SYNCDB_HANDLER(op, ...)                                                                 \
    try {                                                                                          \
        __VA_ARGS__;                                                                               \
    } catch (const AppException &e) {                                                              \
        VX_WARNING("[SYNCDB] op=" op " status=error msg=" << e.message()                          \
                                                          << " desc=" << e.description());         \
        noteEntitiesJobFailure(e);                                                                 \
    }

} // namespace

EntitiesUpdater::EntitiesUpdater(AppEnv *env, LogicService *logicService, QObject *parent)
    : QObject(parent), m_env(env), m_logicService(logicService)
{
    qRegisterMetaType<QList<KktTask>>();
    qRegisterMetaType<QList<PrinterTask>>();
}

EntitiesUpdater::~EntitiesUpdater()
{
    qint64 none = std::numeric_limits<qint64>::max();
    m_giveUpAt->compare_exchange_strong(none, QDeadlineTimer(StopDeadlineMs).deadline());
    waitForJobs();
}

void EntitiesUpdater::giveUpAt(QDeadlineTimer deadline)
{
    constexpr qint64 never = std::numeric_limits<qint64>::max();
    if (!deadline.isForever()) {
        m_giveUpAt->store(deadline.deadline());
        return;
    }
    if (m_giveUpAt->load() != never)
        m_giveUpAt = std::make_shared<std::atomic<qint64>>(never);
}

QFuture<void> EntitiesUpdater::update(const QJsonObject &changes)
{
    return update([changes] { return changes; });
}

QFuture<void> EntitiesUpdater::update(std::function<QJsonObject()> read)
{
    // After the application's end there is no global pool: a job handed to
    // none never runs, so it is not counted (the stop would wait for it for
    // ever); its future reads as cancelled.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return QtConcurrent::run(pool, [] {});
    {
        QMutexLocker lock(&m_jobsMutex);
        ++m_running;
    }
    return QtConcurrent::run(pool,
                             [this, read = std::move(read), journal = m_journal, passesOn = m_passesOn,
                              giveUpAt = m_giveUpAt] {
        // The count drops last, after the job's final use of this object.
        struct Done {
            EntitiesUpdater *self;
            ~Done()
            {
                QMutexLocker lock(&self->m_jobsMutex);
                if (--self->m_running == 0)
                    self->m_jobsDone.wakeAll();
            }
        } done{this};
        const BatchGiveUp giveUp(giveUpAt.get());
        // Started after its owner's stop: not even parsed.
        BatchGiveUp::throwIfPassed();
        runJob(read(), journal, passesOn);
    });
}

void EntitiesUpdater::setJournal(Journal journal)
{
    m_journal = std::move(journal);
}

void EntitiesUpdater::setPassesOn(bool passesOn)
{
    m_passesOn = passesOn;
}

// Counts instead of waiting on the futures: waiting on a job that has not
// started would run it on the waiting (GUI) thread.
bool EntitiesUpdater::waitForJobs(QDeadlineTimer deadline)
{
    QMutexLocker lock(&m_jobsMutex);
    while (m_running > 0) {
        if (!m_jobsDone.wait(&m_jobsMutex, deadline))
            return m_running == 0;
    }
    return true;
}

void EntitiesUpdater::runJob(const QJsonObject &changes, const Journal &journal, bool passesOn)
{
    using Handler = void (EntitiesUpdater::*)(const QJsonArray &);
    struct TableHandler
    {
        Handler run; // none for "shift", which the loop applies itself
        QByteArray op; // the handler's name in its log lines
    };
    static const QHash<QString, TableHandler> handlers = {
        {Client::TABLE_NAME, {&EntitiesUpdater::updateClient, "updateClient"}},
        {Keg::TABLE_NAME, {&EntitiesUpdater::updateKeg, "updateKeg"}},
        {KegAction::TABLE_NAME, {&EntitiesUpdater::updateKegAction, "updateKegAction"}},
        {KktTask::TABLE_NAME, {&EntitiesUpdater::updateKktTask, "updateKktTask"}},
        {Order::TABLE_NAME, {&EntitiesUpdater::updateOrder, "updateOrder"}},
        {PrinterTask::TABLE_NAME, {&EntitiesUpdater::updatePrinterTask, "updatePrinterTask"}},
        {Receipt::TABLE_NAME, {&EntitiesUpdater::updateReceipt, "updateReceipt"}},
        {ReceiptItem::TABLE_NAME, {&EntitiesUpdater::updateReceiptItem, "updateReceiptItem"}},
        {ReceiptItemRecipeChange::TABLE_NAME,
         {&EntitiesUpdater::updateReceiptItemRecipeChange, "updateReceiptItemRecipeChange"}},
        {ReceiptItemStatusAt::TABLE_NAME,
         {&EntitiesUpdater::updateReceiptItemStatusAt, "updateReceiptItemStatusAt"}},
        {ReceiptPayment::TABLE_NAME, {&EntitiesUpdater::updateReceiptPayment, "updateReceiptPayment"}},
        {Shift::TABLE_NAME, {nullptr, "updateShift"}},
        {ShiftTransaction::TABLE_NAME,
         {&EntitiesUpdater::updateShiftTransactions, "updateShiftTransactions"}},
    };

    ReceivedBatchJob job;
    struct Current
    {
        explicit Current(ReceivedBatchJob *job) { t_receivedBatchJob = job; }
        ~Current() { t_receivedBatchJob = nullptr; }
    } current(&job);
    // Its tables and its journal in one transaction, within one turn: a row
    // is stored only with its journal row, and a batch of another connection
    // written meanwhile would keep the database locked past the busy timeout.
    const ReceivedWriteTurn turn;
    std::optional<BatchTransaction> batch;
    bool anyRows = false;
    // A JSON object iterates its names in ascending order, so "order" comes
    // before "receipt" and "shift" before "shift_transaction".
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        const QString table = it.key();
        const auto handler = handlers.constFind(table);
        if (handler == handlers.constEnd())
            continue;
        // Given up: what was written rolls back below, the rest is not tried.
        if (job.failure && BatchGiveUp::passed())
            break;
        if (!batch) {
            try {
                batch.emplace();
            } catch (const AppException &e) {
                // As the table's handler would have said it, beginning its own.
                logging::LineBuilder line;
                line << "[SYNCDB] op=" << handler->op.constData() << " status=error msg="
                     << e.message() << " desc=" << e.description();
                logMessage(line.text(), "entitiesupdater.cpp",
                           ("EntitiesUpdater::" + handler->op).constData(), __LINE__, 2);
                noteEntitiesJobFailure(e);
                break;
            }
        }
        anyRows = true;
        if (!handler->run) {
            const bool wasOpen = m_env->generalShift.get().isOpen();
            const std::optional<Shift> made = updateShift(rows);
            const bool isOpen = made ? made->isOpen() : m_env->generalShift.get().isOpen();
            whenCommitted([this, wasOpen, isOpen, table] {
                if (wasOpen != isOpen) {
                    if (isOpen)
                        emit generalShiftOpen();
                    else
                        emit generealShiftClose();
                }
                emit updateEnvEntity(table);
            });
        } else {
            (this->*(handler->run))(rows);
            if (table == Order::TABLE_NAME)
                whenCommitted([this, table] { emit updateEnvEntity(table); });
        }
    }
    // A batch that was not stored whole is journalled as nothing: its sender
    // hears "error", keeps its rows and sends the whole batch again, and the
    // server gets it then, from the journal of that attempt.
    if (!job.failure && journal)
        VX_SYNCDB_HANDLER("journal", journal(changes))

    // With a journal, stored means journalled: a batch that failed anywhere
    // (a table, the journal, the stop) keeps none of its rows. Without one a
    // table that failed leaves the others stored, as its sender sends the
    // batch again; a stop still drops the batch whole, never half of it (an
    // order without its receipt).
    const bool givenUp = job.failure && BatchGiveUp::passed();
    bool committed = false;
    if (batch && (!job.failure || (!journal && !givenUp))) {
        try {
            batch->commit();
            committed = true;
        } catch (const AppException &e) {
            VX_WARNING("[SYNCDB] op=commit status=error msg=" << e.message()
                                                              << " desc=" << e.description());
            noteEntitiesJobFailure(e);
        }
    }
    batch.reset();
    if (committed) {
        for (const std::function<void()> &notice : std::as_const(job.afterCommit))
            notice();
    } else if (anyRows) {
        qsizetype rows = 0;
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            if (handlers.contains(it.key()))
                rows += it.value().toArray().size();
        }
        VX_WARNING("[SYNCDB] op=apply status=rolled-back reason="
                   << (givenUp ? "stopped" : "error") << " rows=" << rows
                   << " msg=" << QStringLiteral("nothing of the batch is stored or journalled"));
    }
    if (!job.failure && !journal && passesOn)
        emit needBackSync(changes);
    if (job.failure)
        job.failure->raise();
}

void EntitiesUpdater::postTablesChanged(const QString &table) const
{
    AppEnv *env = m_env;
    whenCommitted([env, table] {
        QMetaObject::invokeMethod(
            env, [env, table] { emit env->tablesChanged(TableSet{table}); }, Qt::QueuedConnection);
    });
}

// Looks up, reconciles and writes a table's rows in one transaction with the
// table's statements prepared once, a slice of rows at a time: one statement
// reads the stored rows of a slice, and a slice's records are reused memory
// (a batch's worth of records at once is megabytes of fresh pages). Each uuid
// occurs once, so a slice's writes change nothing the next slice reads.
// `inspect` sees each kept row with the stored one (default when none) and
// `beforeWrite` runs after the last lookup, before the first write: with
// them the whole batch is one slice.
template<typename T>
void EntitiesUpdater::applyCommon(const QJsonArray &rows, bool lookUp,
                                  const std::function<void(const T &, const T &)> &inspect,
                                  const std::function<void()> &beforeWrite)
{
    constexpr qsizetype SliceRows = 256;
    const GroupedRows grouped = groupByUuid(rows);
    BatchTransaction transaction;
    EntityStatements<T> statements(transaction);
    const qsizetype slice = inspect || beforeWrite ? grouped.rows.size() : SliceRows;
    const T none;
    QList<T> kept;
    kept.reserve(qMin(slice, grouped.rows.size()));
    QHash<QString, T> storedRows;
    for (qsizetype first = 0; first < grouped.rows.size(); first += slice) {
        BatchGiveUp::throwIfPassed();
        const qsizetype end = qMin(first + slice, grouped.rows.size());
        if (lookUp)
            storedRows = statements.storedRows(grouped.uuids.mid(first, end - first));
        kept.clear();
        for (qsizetype i = first; i < end; ++i) {
            const QString &uuid = grouped.uuids.at(i);
            if (uuid.isEmpty())
                continue;
            const QJsonObject &received = grouped.rows.at(i);
            const auto found = storedRows.constFind(uuid);
            const T &stored = found == storedRows.constEnd() ? none : *found;
            const bool isStored = RowCodec<T>::isValid(stored);
            if (isStored && stored.updated_at > updatedAtOf(received))
                continue;
            T &row = isStored ? kept.emplaceBack(stored) : kept.emplaceBack();
            RowCodec<T>::applyJson(row, received);
            if (!RowCodec<T>::isValid(row)) {
                kept.removeLast();
                continue;
            }
            if (inspect)
                inspect(row, stored);
        }
        if (first == 0 && beforeWrite)
            beforeWrite();
        for (const T &row : kept)
            statements.write(row);
    }
    if (grouped.rows.isEmpty() && beforeWrite)
        beforeWrite();
    transaction.commit();
    postTablesChanged(T::TABLE_NAME);
}

void EntitiesUpdater::updateClient(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateClient", applyCommon<Client>(rows))
}

void EntitiesUpdater::updateKeg(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateKeg", applyCommon<Keg>(rows))
}

void EntitiesUpdater::updateKegAction(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateKegAction", applyCommon<KegAction>(rows))
}

void EntitiesUpdater::updateOrder(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateOrder", applyCommon<Order>(rows))
}

void EntitiesUpdater::updateReceipt(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateReceipt", applyCommon<Receipt>(rows))
}

void EntitiesUpdater::updateReceiptItemStatusAt(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateReceiptItemStatusAt", applyCommon<ReceiptItemStatusAt>(rows))
}

void EntitiesUpdater::updateReceiptPayment(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateReceiptPayment", applyCommon<ReceiptPayment>(rows))
}

void EntitiesUpdater::updateShiftTransactions(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateShiftTransactions", applyCommon<ShiftTransaction>(rows, false))
}

// The kitchen application raises a flag when an item goes into work; other
// applications apply the rows as any other table.
void EntitiesUpdater::updateReceiptItem(const QJsonArray &rows)
{
    const bool isKitchen = m_env->shortAppName.get() == QLatin1String("kt");
    bool wentIntoWork = false;
    const auto inspect = [&](const ReceiptItem &item, const ReceiptItem &stored) {
        if (item.in_work && (!RowCodec<ReceiptItem>::isValid(stored) || !stored.in_work))
            wentIntoWork = true;
    };
    const auto beforeWrite = [&] {
        if (wentIntoWork)
            m_env->newItemFlag.set(true); // lands on the GUI thread
    };
    if (!isKitchen) {
        VX_SYNCDB_HANDLER("updateReceiptItem", applyCommon<ReceiptItem>(rows))
        return;
    }
    VX_SYNCDB_HANDLER("updateReceiptItem",
                      applyCommon<ReceiptItem>(rows, true, inspect, beforeWrite))
}

// Matched within the item's live changes; rows are not grouped.
void EntitiesUpdater::updateReceiptItemRecipeChange(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateReceiptItemRecipeChange", {
        BatchTransaction transaction;
        EntityStatements<ReceiptItemRecipeChange> statements(transaction);
        SqliteStatement live(transaction.db(),
                             statements.selectSql(QStringLiteral(
                                 " WHERE receipt_item_uuid = ? AND deleted_at IS NULL"
                                 " AND uuid = ? LIMIT 1")));
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString uuid = uuidOf(row);
            if (uuid.isEmpty())
                continue;
            const QString item = row.value(QStringLiteral("receipt_item_uuid")).toString();
            if (item.isNull())
                live.bindNull(0); // matches nothing, as a bound null text
            else
                live.bindText(0, item);
            live.bindText(1, uuid);
            ReceiptItemRecipeChange stored;
            if (live.step())
                RowCodec<ReceiptItemRecipeChange>::read(stored, live);
            live.reset();
            if (const auto change = reconcile(row, stored))
                statements.write(*change);
        }
        transaction.commit();
        postTablesChanged(ReceiptItemRecipeChange::TABLE_NAME);
    })
}

template<typename Task>
QList<Task> EntitiesUpdater::applyTasks(const QJsonArray &rows)
{
    const QList<QJsonObject> grouped = groupByUuid(rows).rows;
    const int userId = m_env->terminalConfig.get().user_id;
    BatchTransaction transaction;
    EntityStatements<Task> statements(transaction);
    QList<Task> accepted;
    QList<Task> assigned;
    for (const QJsonObject &row : grouped) {
        if (uuidOf(row).isEmpty())
            continue;
        Task task;
        RowCodec<Task>::applyJson(task, row);
        if (!RowCodec<Task>::isValid(task))
            continue;
        // Runs at once on this thread's connection, inside the transaction.
        const Task stored = DeviceRepo::getByUuid<Task>(task.uuid).result();
        if (RowCodec<Task>::isValid(stored)) {
            const int storedRank = taskRank(stored.status);
            const int rank = taskRank(task.status);
            if (rank < storedRank || (rank == storedRank && stored.updated_at > task.updated_at))
                continue;
        }
        accepted.append(task);
        if (task.status == KktTaskStatus::NEW && task.terminal_user_id == userId)
            assigned.append(task);
    }
    if (accepted.isEmpty())
        return {};
    for (const Task &task : accepted)
        statements.write(task);
    transaction.commit();
    postTablesChanged(Task::TABLE_NAME);
    return assigned;
}

void EntitiesUpdater::updateKktTask(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updateKktTask", {
        const QList<KktTask> assigned = applyTasks<KktTask>(rows);
        if (!assigned.isEmpty())
            whenCommitted([this, assigned] { emit kktTasksAssigned(assigned); });
    })
}

void EntitiesUpdater::updatePrinterTask(const QJsonArray &rows)
{
    VX_SYNCDB_HANDLER("updatePrinterTask", {
        const QList<PrinterTask> assigned = applyTasks<PrinterTask>(rows);
        if (!assigned.isEmpty())
            whenCommitted([this, assigned] { emit printerTasksAssigned(assigned); });
    })
}

// A general shift becomes current when it is the current one, or when none is
// open; a stored general shift that is not current is left alone. The rows
// are stored through the shift list model; its rows and the current shifts
// move afterwards on the GUI thread, in received order.
std::optional<Shift> EntitiesUpdater::updateShift(const QJsonArray &rows)
{
    std::optional<Shift> lastGeneral;
    VX_SYNCDB_HANDLER("updateShift", {
        BatchTransaction transaction;
        EntityStatements<Shift> statements(transaction);
        QList<Shift> results;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString uuid = uuidOf(row);
            if (uuid.isEmpty())
                continue;
            const QString type = row.value(QStringLiteral("type")).toString();
            const QString currentUuid = m_env->generalShift.get().uuid;
            const Shift current = currentUuid.isEmpty() ? Shift() : statements.stored(currentUuid);

            // The current-shift rule: the current general shift itself, or a
            // general shift while none is open.
            const bool currentRule = (current.isValid() && current.uuid == uuid)
                || (!current.isOpen() && type == Shift::GENERAL);
            // The stored-row rule overrides it.
            const Shift stored = statements.stored(uuid);
            std::optional<Shift> result;
            if (!stored.isValid() && type == Shift::PERSONAL)
                result = reconcile(row, Shift());
            else if (stored.type != Shift::GENERAL || currentRule)
                result = reconcile(row, stored);

            if (result)
                results.append(*result);
        }
        // Stored in the batch's transaction: a shift that fails to store
        // throws here, and neither the list model nor the current shifts move.
        for (const Shift &shift : std::as_const(results))
            statements.write(shift);
        transaction.commit();

        for (const Shift &shift : std::as_const(results)) {
            if (shift.type == Shift::GENERAL)
                lastGeneral = shift;
        }
        // The list model's rows first, then the current shifts, in received
        // order, on the GUI thread that owns them.
        AppEnv *env = m_env;
        whenCommitted([env, results] {
            QMetaObject::invokeMethod(
                env,
                [env, results] {
                    if (!results.isEmpty())
                        env->shiftModel.merge(results);
                    for (const Shift &shift : results) {
                        if (shift.type == Shift::GENERAL)
                            env->generalShift.set(shift);
                        else if (shift.type == Shift::PERSONAL
                                 && !env->personalShift.get().uuid.isEmpty())
                            env->personalShift.set(shift);
                    }
                },
                Qt::QueuedConnection);
        });
    })
    return lastGeneral;
}
