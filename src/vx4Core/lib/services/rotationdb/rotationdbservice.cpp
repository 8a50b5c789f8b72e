#include "services/rotationdb/rotationdbservice.h"

#include "appcore/appenv.h"
#include "models/syncmodel.h"
#include "repos/rotationrepo.h"
#include "shared/datapaths.h"
#include "shared/dbconnectionregistry.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace {
constexpr int kRotationPeriodMs = 3600000;

using RotationStep = std::function<QFuture<void>()>;
}

RotationDBService::RotationDBService(AppEnv *env, QObject *parent)
    : IService(parent), env(env)
{
    connect(&timer, &QTimer::timeout, this, &RotationDBService::update);
}

void RotationDBService::run()
{
    timer.start(kRotationPeriodMs);
}

void RotationDBService::stop()
{
    timer.stop();
}

// Each link runs when the one before has finished without failure, on the
// thread that finished it; a failure skips the rest and reaches the handler.
void RotationDBService::update()
{
    auto rotation = removeEntity()
                        .then([this] { return removeLogs(); })
                        .unwrap()
                        .then([this] { return removeKktLogs(); })
                        .unwrap()
                        .then([this] { return vacuum(); })
                        .unwrap()
                        .onFailed([this](const AppException &e) {
                            logging::LineBuilder line;
                            line << "[ROTATIONDB] op=update status=error msg=" << e.message()
                                 << " desc=" << e.description();
                            logMessage(line.text(), logging::baseName(__FILE__),
                                       "RotationDBService::update", __LINE__, 3);
                            // Emitted from the service's own thread; dropped if
                            // the service is gone by then.
                            QMetaObject::invokeMethod(
                                this,
                                [this, title = e.message(), text = e.description()] {
                                    emit error(title, text);
                                },
                                Qt::QueuedConnection);
                        });
    Q_UNUSED(rotation);
}

QFuture<void> RotationDBService::removeEntity()
{
    const int d = env->terminalConfig.get().rotation_days;
    AppEnv *e = env;
    const QList<RotationStep> steps = {
        [d] { return RotationRepo::removeOldOrders(d); },
        [e, d] { return e->shiftModel.removeOldEntity(d); },
        [d] { return RotationRepo::removeOldShiftTransactions(d); },
        [d] { return RotationRepo::removeOldReceipts(d); },
        [d] { return RotationRepo::removeOldReceiptItems(d); },
        [d] { return RotationRepo::removeOldReceiptPayments(d); },
        [d] { return RotationRepo::removeOldReceiptFiscals(d); },
        [e] { return e->paymentTypeModel.removeOldEntity(0); },
        [e] { return e->menuModel.removeOldEntity(0); },
        [e] { return e->departmentModel.removeOldEntity(0); },
        [e] { return e->menuCategoriesModel.removeOldEntity(0); },
        [] { return RotationRepo::removeOldClients(); },
        [e] { return e->tableModel.removeOldEntity(0); },
        [e] { return e->hallModel.removeOldEntity(0); },
        [e] { return e->legalEntityModel.removeOldEntity(0); },
        [e] { return e->discountStepModel.removeOldEntity(0); },
        [e] { return e->discountModel.removeOldEntity(0); },
        [e] { return e->financeCategoryModel.removeOldEntity(0); },
        [e] { return e->barcodeModel.removeOldEntity(0); },
        [e] { return e->userModel.removeOldEntity(0); },
        [e] { return e->syncModel->removeOldEntity(0); },
        [e, d] { return e->chzLogModel.removeOldEntity(d); },
        [e, d] { return e->kktTaskModel.removeOldEntity(d); },
        [e, d] { return e->printerTaskModel.removeOldEntity(d); },
        [d] { return RotationRepo::removeOldShiftAmounts(d); },
        [d] { return RotationRepo::removeOldReceiptManuals(d); },
        [d] { return RotationRepo::removeOldReceiptManualItems(d); },
        [] { return RotationRepo::removeOldKegs(); },
        [] { return RotationRepo::removeOldTaps(); },
        [d] { return RotationRepo::removeOldKegActions(d); },
        [] { return RotationRepo::removeDeletedDevices(); },
        [] { return RotationRepo::removeOldMaxLogs(); },
    };

    // Step 1 starts from here (its statement goes to the pool); the others
    // follow one after another, never in parallel.
    QFuture<void> chain = steps.first()();
    for (qsizetype i = 1; i < steps.size(); ++i)
        chain = chain.then([step = steps.at(i)] { return step(); }).unwrap();
    return chain;
}

QFuture<void> RotationDBService::removeLogs()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this] {
        QSqlQuery query(DbConnectionRegistry::instance()->logDatabase());
        // What is left stays for the next hour; nothing to report.
        query.exec(QLatin1String("DELETE FROM logs WHERE timestamp < strftime('%s', 'now', '-")
                   + QString::number(logDays) + QLatin1String(" day')"));
    });
}

QFuture<void> RotationDBService::removeKktLogs()
{
    const int days = kktLogDays;
    return QtConcurrent::run(QThreadPool::globalInstance(), [days] {
        const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
        // Plain files of the folder itself; subfolders are not ours to clean.
        const QFileInfoList files =
            QDir(kktLogsDir()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &file : files) {
            if (file.lastModified() < cutoff)
                QFile::remove(file.absoluteFilePath());
        }
    });
}

QFuture<void> RotationDBService::vacuum()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [this] {
        // A failed point vacuum does not keep the log database from its turn.
        vacuumIfNeeded(DbConnectionRegistry::instance()->database(), QStringLiteral("point"));
        vacuumIfNeeded(DbConnectionRegistry::instance()->logDatabase(), QStringLiteral("logs"));
    });
}

void RotationDBService::vacuumIfNeeded(QSqlDatabase db, const QString &name) const
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA freelist_count")) || !query.next()) {
        VX_WARNING("[ROTATIONDB] op=vacuum db=" << name << " status=error stage=freelistCount err="
                                                << query.lastError().text().trimmed());
        return;
    }
    const int freePages = query.value(0).toInt();
    if (freePages < freelistThreshold)
        return;
    query.finish(); // VACUUM refuses to run beside an unfinished statement
    if (query.exec(QStringLiteral("VACUUM"))) {
        VX_INFO("[ROTATIONDB] op=vacuum db=" << name << " status=ok freePages=" << freePages);
    } else {
        VX_WARNING("[ROTATIONDB] op=vacuum db=" << name << " status=error freePages=" << freePages
                                                << " err=" << query.lastError().text().trimmed());
    }
}
