#pragma once

#include "appcore/configs/commonconfig.h"
#include "appcore/configs/deliveryconfig.h"
#include "appcore/configs/localsyncconfig.h"
#include "appcore/configs/logconfig.h"
#include "appcore/configs/maxconfig.h"
#include "appcore/configs/mqttconfig.h"
#include "appcore/configs/pointconfig.h"
#include "appcore/configs/pointterminalconfig.h"
#include "appcore/configs/remotecontrolconfig.h"
#include "appcore/configs/syncconfig.h"
#include "appcore/configs/termianlconfig.h"
#include "appcore/configs/waiterconfig.h"
#include "appcore/envmodelregistry.h"
#include "appcore/envvariable.h"
#include "appcore/tableset.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "models/barcodemodel.h"
#include "models/chzlogmodel.h"
#include "models/departmentmodel.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/financecategorymodel.h"
#include "models/hallmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/printertaskmodel.h"
#include "models/promoimagemodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "models/shiftmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "models/warehousewriteoffreasonmodel.h"

#include <QObject>
#include <QString>
#include <memory>

class SyncModel;

// A shift or a user counts as changed when its identity or its updated_at
// differs; other fields follow the row they were read with.
template<>
struct EnvChangeTest<Shift>
{
    static bool differs(const Shift &held, const Shift &next)
    {
        return held.uuid != next.uuid || held.updated_at != next.updated_at;
    }
};

template<>
struct EnvChangeTest<User>
{
    static bool differs(const User &held, const User &next)
    {
        return held.id != next.id || held.updated_at != next.updated_at;
    }
};

// The environment of the running terminal: build facts, the terminal's state,
// the configuration records and the entity list models. Lives on the GUI
// thread; a pointer to it is handed to every service, flow and page.
class AppEnv : public QObject
{
    Q_OBJECT
public:
    explicit AppEnv(QObject *parent = nullptr);
    ~AppEnv() override;

    // Build and platform facts.
    ConstEnvVariable<QString> appVersion;
    ConstEnvVariable<QString> releaseChannel;
    ConstEnvVariable<QString> versionCode;
    ConstEnvVariable<QString> shortAppName; // "qu" here; other parts branch on it
    ConstEnvVariable<QString> longAppName;
    ConstEnvVariable<QString> sslVersion;

    // State of the terminal.
    EnvVariable<QString> currencySign;          // "currency"
    EnvVariable<qlonglong> lastUpdate;          // "last_update": server time of the last sync, 0 none
    EnvVariable<bool> isOnline;                 // the server API answers
    LockEnvVariable<QString> pointDomain;       // "domain"; locked once authorised
    EnvVariable<bool> useHttps;                 // off with --use-http
    EnvVariable<bool> ignoreSslError;           // on with --ignore-ssl-error
    LockEnvVariable<QString> serverHost;        // --host
    LockEnvVariable<QString> deviceUuid;        // --uuid, else the machine's id
    EnvVariable<bool> supportMode;              // signed in under another terminal's uuid
    EnvVariable<bool> useMockMode;
    EnvVariable<Shift> generalShift;  // the point's current general shift
    EnvVariable<Shift> personalShift; // the signed-in user's personal shift
    EnvVariable<User> currentUser;    // the signed-in user
    EnvVariable<Order> selectedOrder;

    // Configuration records, one per key of the config table.
    EnvVariable<PointConfig> pointConfig;
    EnvVariable<CommonConfig> commonConfig;
    EnvVariable<TermianlConfig> terminalConfig;
    EnvVariable<WaiterConfig> waiterConfig;
    EnvVariable<SyncConfig> syncConfig;
    EnvVariable<LocalSyncConfig> localSyncConfig; // not loaded from the table
    EnvVariable<MqttConfig> mqttConfig;
    EnvVariable<LogConfig> logConfig;
    EnvVariable<QString> markirovkaCdns;
    EnvVariable<DeliveryConfig> deliveryConfig;
    EnvVariable<PointTerminalConfig> pointTerminalConfig;
    EnvVariable<MaxConfig> maxConfig;
    EnvVariable<RemoteControlConfig> remoteControlConfig;
    EnvVariable<bool> newItemFlag; // raised only for the kitchen application

    // The entity list models (GUI thread), registered by name and table in
    // models() below.
    UserModel userModel;
    ShiftModel shiftModel;
    FinanceCategoryModel financeCategoryModel;
    PaymentTypeModel paymentTypeModel;
    OrderStatusModel orderStatusModel;
    HallModel hallModel;
    TableModel tableModel;
    MenuCategoriesModel menuCategoriesModel;
    MenuModel menuModel;
    BarcodeModel barcodeModel;
    ChzLogModel chzLogModel;
    DepartmentModel departmentModel;
    LegalEntityModel legalEntityModel;
    DiscountModel discountModel;
    DiscountStepModel discountStepModel;
    KktTaskModel kktTaskModel;
    PrinterTaskModel printerTaskModel;
    KktPaymentObjectModel kktPaymentObjectModel;
    RecipeChangeModel recipeChangeModel;
    RecipeChangeToModel recipeChangeToModel;
    RecipeModel recipeModel;
    PromoImageModel promoImageModel;
    WarehouseWriteoffReasonModel warehouseWriteoffReasonModel;
    // The outgoing journals; its row count is the number of undelivered rows.
    const std::unique_ptr<SyncModel> syncModel;

    // The entity list models, by name and table.
    EnvModelRegistry &models() { return m_models; }
    const EnvModelRegistry &models() const { return m_models; }

    // True until the first full model reload has ended; per-table reloads
    // wait for it.
    bool initialLoadPending = true;

Q_SIGNALS:
    // The rows of these tables changed; views showing them re-read.
    void tablesChanged(TableSet tables);
    // The config table changed; the configuration is loaded again.
    void updateEnv();
    // The current shift or order must be re-read from the database.
    void updateEnvEntity(QString table);
    // The terminal's state was reset (log-out).
    void logOut();

public Q_SLOTS:
    void reset();
    void updateModel(QString table);
    void updateAllModels();

private:
    void reloadAndAnnounce(const EnvModelEntry &entry, const QString &table);
    void runChainStep(QList<EnvModelEntry> chain, int index);
    bool hasGeneralShift() const;

    EnvModelRegistry m_models;
};
