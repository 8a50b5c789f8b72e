#include "appenv.h"

#include "appcore/futureoutcome.h"
#include "models/appenvmodels.h"
#include "models/syncmodel.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QSslSocket>

namespace {
QString appProperty(const char *name)
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}

QString sslVersionText()
{
    return QSslSocket::supportsSsl() ? QSslSocket::sslLibraryVersionString()
                                     : QStringLiteral("ssl not supported");
}

const int tableSetTypeId = qRegisterMetaType<TableSet>("TableSet");

// Tables that have a list model. Until a table's model is registered its
// synchronisation is announced at once, so views still follow it.
const QStringList &modelTables()
{
    static const QStringList tables = {
        QStringLiteral("user_general"), QStringLiteral("menu"),
        QStringLiteral("menu_category"), QStringLiteral("recipe_change"),
        QStringLiteral("barcode"), QStringLiteral("payment_type"),
        QStringLiteral("hall"), QStringLiteral("table"),
        QStringLiteral("receipt_status"), QStringLiteral("order_status"),
        QStringLiteral("shift"), QStringLiteral("finance_category"),
        QStringLiteral("department"), QStringLiteral("legal_entity"),
        QStringLiteral("discount"), QStringLiteral("discount_step"),
        QStringLiteral("kkt_payment_object"), QStringLiteral("recipe"),
        QStringLiteral("recipe_change_to"), QStringLiteral("promo_image"),
        QStringLiteral("warehouse_writeoff_reason"),
    };
    return tables;
}

// Tables without a model whose synchronisation is announced as it is.
const QStringList &plainTables()
{
    static const QStringList tables = {
        QStringLiteral("receipt"), QStringLiteral("client"),
        QStringLiteral("receipt_item"), QStringLiteral("receipt_payment"),
        QStringLiteral("receipt_manual"), QStringLiteral("receipt_manual_item"),
        QStringLiteral("receipt_item_recipe_change"), QStringLiteral("shift_amount"),
        QStringLiteral("shift_transaction"), QStringLiteral("keg"),
        QStringLiteral("tap"), QStringLiteral("table_booking"),
        QStringLiteral("menu_group_rule"), QStringLiteral("table_booking_to_table"),
        QStringLiteral("n_plus_one_to_client"),
    };
    return tables;
}

QFuture<void> startReload(const EnvModelEntry &entry)
{
    if (!entry.reload)
        return QtFuture::makeReadyFuture();
    try {
        return entry.reload();
    } catch (const AppException &e) {
        return failedFuture<void>(e);
    }
}
}

AppEnv::AppEnv(QObject *parent)
    : QObject(parent),
      appVersion(QCoreApplication::applicationVersion()),
      releaseChannel(QStringLiteral("stable")),
      versionCode(appProperty("VERSION_CODE")),
      shortAppName(appProperty("SHORT_APP_NAME")),
      longAppName(appProperty("LONG_APP_NAME")),
      sslVersion(sslVersionText()),
      currencySign(QStringLiteral("\u0420")),
      lastUpdate(0),
      isOnline(true),
      useHttps(true),
      ignoreSslError(false),
      supportMode(false),
      useMockMode(false),
      newItemFlag(false),
      syncModel(std::make_unique<SyncModel>(&currentUser))
{
    Q_UNUSED(tableSetTypeId);
    registerEntityModels(*this);

    // Counted once at start by the environment service; no synchronisation
    // reloads it.
    m_models.add({QStringLiteral("syncModel"), syncModel.get(), {}, EnvModelEntry::FullReload::None,
                  0, [this] { return syncModel->update(); }, {}, {}});

    // Reactions run after the set that caused them has returned, on this
    // thread, and read the value held at that moment.
    connect(
        &generalShift, &PrivateEnvVariable::changed, &generalShift,
        [this] {
            if (hasGeneralShift())
                emit tablesChanged({QStringLiteral("order")});
        },
        Qt::QueuedConnection);
    connect(
        &commonConfig, &PrivateEnvVariable::changed, &commonConfig,
        [this] { currencySign.set(commonConfig.get().currency_symbol); }, Qt::QueuedConnection);
}

AppEnv::~AppEnv() = default;

void AppEnv::reset()
{
    generalShift.set(Shift());
    personalShift.set(Shift());
    selectedOrder.set(Order());
    lastUpdate.set(0);
    pointDomain.set(QString());
    waiterConfig.set(WaiterConfig());
    isOnline.set(true);
    emit logOut();
}

bool AppEnv::hasGeneralShift() const
{
    return !generalShift.get().uuid.isEmpty();
}

void AppEnv::updateModel(QString table)
{
    if (initialLoadPending)
        return;
    if (table == QLatin1String("config")) {
        emit updateEnv();
        return;
    }
    if (table == QLatin1String("order")) {
        if (hasGeneralShift()) {
            emit tablesChanged({table});
            emit updateEnvEntity(table);
        }
        return;
    }
    if (plainTables().contains(table)) {
        emit tablesChanged({table});
        return;
    }
    if (!modelTables().contains(table))
        return;
    // Tables are shown only inside a shift.
    if (table == QLatin1String("table") && !hasGeneralShift())
        return;
    if (const EnvModelEntry *entry = m_models.forTable(table)) {
        reloadAndAnnounce(*entry, table);
        return;
    }
    emit tablesChanged({table});
    if (table == QLatin1String("shift"))
        emit updateEnvEntity(table);
}

void AppEnv::reloadAndAnnounce(const EnvModelEntry &entry, const QString &table)
{
    whenFinished(startReload(entry), this,
                 [this, table, name = entry.name, afterReload = entry.afterReload](
                     const FutureOutcome &outcome) {
                     if (!outcome.ok) {
                         VX_WARNING("[ENV] op=updateModel status=error model=" << name << " table="
                                    << table << " msg=" << outcome.message
                                    << " desc=" << outcome.description);
                         return;
                     }
                     if (afterReload)
                         afterReload();
                     emit tablesChanged({table});
                     if (table == QLatin1String("shift"))
                         emit updateEnvEntity(table);
                 });
}

void AppEnv::updateAllModels()
{
    const QList<EnvModelEntry> branch = m_models.withFullReload(EnvModelEntry::FullReload::Branch);
    if (branch.isEmpty())
        emit updateEnvEntity(QStringLiteral("shift"));
    for (const EnvModelEntry &entry : branch) {
        whenFinished(startReload(entry), this,
                     [this, name = entry.name, after = entry.afterFullReload](
                         const FutureOutcome &outcome) {
                         if (!outcome.ok) {
                             VX_WARNING("[ENV] op=updateAllModels status=error model="
                                        << name << " msg=" << outcome.message
                                        << " desc=" << outcome.description);
                         } else if (after) {
                             after();
                         }
                         // The current shift is read from the database either way.
                         emit updateEnvEntity(QStringLiteral("shift"));
                     });
    }
    runChainStep(m_models.withFullReload(EnvModelEntry::FullReload::Chain), 0);
}

// One model at a time, so a full reload never floods the pool. A failing
// model is logged and skipped: the rest still load and the gate still opens.
void AppEnv::runChainStep(QList<EnvModelEntry> chain, int index)
{
    if (index >= chain.size()) {
        initialLoadPending = false;
        return;
    }
    const EnvModelEntry entry = chain.at(index);
    whenFinished(startReload(entry), this,
                 [this, chain = std::move(chain), index, name = entry.name](
                     const FutureOutcome &outcome) {
                     if (!outcome.ok) {
                         VX_WARNING("[ENV] op=updateAllModels status=error model="
                                    << name << " msg=" << outcome.message
                                    << " desc=" << outcome.description);
                     }
                     runChainStep(chain, index + 1);
                 });
}
