#pragma once

#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "entities/shift.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <QObject>
#include <optional>

class AppEnv;
class LogicService;

// Applies one received batch of table arrays ({"order": [...], ...}) to the
// point database on a pool thread, table by table in ascending name order,
// and tells its owner what changed. Each batch is its own job, parsed on its
// own; the jobs of every updater write in turn (see ReceivedWriteTurn). A
// batch's tables and its journal are one transaction: what it tells anyone
// (the tables changed, the shifts, the tasks) is told once that committed.
class EntitiesUpdater : public QObject
{
    Q_OBJECT
public:
    // Writes a batch's rows to the journal for the server, on the job's pool
    // thread and through its connection, inside the batch's transaction;
    // throws an AppException when the rows are not stored.
    using Journal = std::function<void(const QJsonObject &changes)>;

    // How long the received batches of an owner that stops may still take:
    // the owner's stop and its destruction end within it. At that time the
    // job writing gives up before its next slice of rows or of its journal,
    // and every other job (waiting for the turn, or not started yet) gives
    // up at once, one still parsing its batch once parsed; their batches
    // roll back whole (no row stored, none journalled), none is answered
    // "ok", and their senders send them again.
    static constexpr int StopDeadlineMs = 10000;

    EntitiesUpdater(AppEnv *env, LogicService *logicService, QObject *parent = nullptr);
    // Waits for the jobs still running: they use this object and the
    // environment by address. An owner that set no giveUpAt gets one of
    // StopDeadlineMs from here.
    ~EntitiesUpdater() override;

    // Starts the job and returns at once. A table that fails is logged and
    // the rest still tried; the future then fails with the first failure,
    // and the batch is neither journalled nor passed on with needBackSync:
    // its sender is told "error" and sends it again. With a journal nothing
    // of such a batch is stored either; without one the tables that did not
    // fail are. The future finishes once every row is stored (and, with a
    // journal, journalled) and committed.
    QFuture<void> update(const QJsonObject &changes);
    // The same, with the batch read by `read` on the job's thread: a large
    // batch received as text is parsed there, once, and never on the
    // caller's thread.
    QFuture<void> update(std::function<QJsonObject()> read);
    // Blocks until every job started so far has ended, or the deadline
    // passed; says whether they have all ended.
    bool waitForJobs(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // The owner stops at `deadline`: jobs, those running too, wait for the
    // database and the turn to write no longer than that and write no
    // further slice of rows after it; a job starting after it gives up
    // before it reads its batch. Their batches then fail whole. A deadline
    // of QDeadlineTimer::Forever lets the jobs started from then on run
    // without one (the owner runs again); those started before keep theirs,
    // their senders having been told nothing.
    void giveUpAt(QDeadlineTimer deadline);
    // With a journal, a job journals its batch itself in place of emitting
    // needBackSync, in the batch's transaction, and its future fails when
    // that write fails: a sender is told "ok" only for rows that are safe.
    void setJournal(Journal journal);
    // Without a journal, whether a stored batch is handed on with
    // needBackSync (at first it is).
    void setPassesOn(bool passesOn);
    // Both are taken by a job when it starts, never read when it ends: the
    // terminal's role may change while a job runs, and a batch taken in as a
    // follower must not reach the server because the role has changed since.

Q_SIGNALS:
    void needBackSync(QJsonObject changes);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
    void generalShiftOpen();
    void generealShiftClose(); // the name other parts of the family connect to
    void updateEnvEntity(QString table);

private:
    void runJob(const QJsonObject &changes, const Journal &journal, bool passesOn);

    void updateClient(const QJsonArray &rows);
    void updateKeg(const QJsonArray &rows);
    void updateKegAction(const QJsonArray &rows);
    void updateKktTask(const QJsonArray &rows);
    void updateOrder(const QJsonArray &rows);
    void updatePrinterTask(const QJsonArray &rows);
    void updateReceipt(const QJsonArray &rows);
    void updateReceiptItem(const QJsonArray &rows);
    void updateReceiptItemRecipeChange(const QJsonArray &rows);
    void updateReceiptItemStatusAt(const QJsonArray &rows);
    void updateReceiptPayment(const QJsonArray &rows);
    // Returns the general shift it made current, if any: the move itself is
    // handed to the GUI thread, and the job compares the open state at once.
    std::optional<Shift> updateShift(const QJsonArray &rows);
    void updateShiftTransactions(const QJsonArray &rows);

    template<typename T>
    void applyCommon(const QJsonArray &rows, bool lookUp = true,
                     const std::function<void(const T &, const T &)> &inspect = {},
                     const std::function<void()> &beforeWrite = {});
    template<typename Task>
    QList<Task> applyTasks(const QJsonArray &rows);
    void postTablesChanged(const QString &table) const;

    AppEnv *m_env;               // not owned
    LogicService *m_logicService; // not owned; kept for the owners' wiring

    QMutex m_jobsMutex;
    QWaitCondition m_jobsDone;
    int m_running = 0; // jobs started and not yet ended
    Journal m_journal;  // set and read on the owner's thread
    bool m_passesOn = true; // likewise
    // See giveUpAt: shared with the jobs started since the owner last ran.
    std::shared_ptr<std::atomic<qint64>> m_giveUpAt =
        std::make_shared<std::atomic<qint64>>(std::numeric_limits<qint64>::max());
};
