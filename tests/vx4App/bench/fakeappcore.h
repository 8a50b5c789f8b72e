#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJSValue>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// The fakes below stand in for the application objects that `AppCore` hands
// to QML. Every property is writable from QML, so a test or a preview scene
// sets exactly the state it needs.

// Mirror of the environment values the window reads.
class FakeQmlEnv : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString domain MEMBER m_domain NOTIFY domainChanged)
    Q_PROPERTY(bool isOnline MEMBER m_isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(qlonglong lastUpdate MEMBER m_lastUpdate NOTIFY lastUpdateChanged)
public:
    using QObject::QObject;
signals:
    void domainChanged();
    void isOnlineChanged();
    void lastUpdateChanged();
private:
    QString m_domain;
    bool m_isOnline = true;
    qlonglong m_lastUpdate = 0;
};

// The server synchronisation service as the loading page sees it.
class FakeSyncService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool waitingFirstSync MEMBER m_waitingFirstSync NOTIFY waitingFirstSyncChanged)
public:
    using QObject::QObject;
    // Ends a synchronisation run the way the service does: syncFinished,
    // then the first-sync wait released.
    Q_INVOKABLE void finishSync();
signals:
    void waitingFirstSyncChanged();
    void syncFinished();
    void tableSyncing(const QString &table);
private:
    bool m_waitingFirstSync = true;
};

// The authorisation page controller: texts for the first pages and the
// support dialog.
class FakeAuthPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString loadingStatus MEMBER m_loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString pointName MEMBER m_pointName NOTIFY infoChanged)
    Q_PROPERTY(QString terminalName MEMBER m_terminalName NOTIFY infoChanged)
    Q_PROPERTY(QString domain MEMBER m_domain NOTIFY infoChanged)
    Q_PROPERTY(QString partner MEMBER m_partner NOTIFY infoChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY infoChanged)
    Q_PROPERTY(QString supportPhone MEMBER m_supportPhone NOTIFY infoChanged)
    Q_PROPERTY(QString logo MEMBER m_logo NOTIFY infoChanged)
    Q_PROPERTY(QVariantList networkInfo MEMBER m_networkInfo NOTIFY networkInfoChanged)
    Q_PROPERTY(QString shortVersionString MEMBER m_shortVersion NOTIFY infoChanged)
    Q_PROPERTY(QString longVersionString MEMBER m_longVersion NOTIFY infoChanged)
public:
    using QObject::QObject;
public slots:
    void enabled() {}
    void disabled() {}
signals:
    void loadingStatusChanged();
    void infoChanged();
    void networkInfoChanged();
private:
    QString m_loadingStatus;
    QString m_pointName;
    QString m_terminalName;
    QString m_domain;
    QString m_partner;
    QString m_email;
    QString m_supportPhone;
    QString m_logo;
    QVariantList m_networkInfo;
    QString m_shortVersion = QStringLiteral("1.0.2");
    QString m_longVersion = QStringLiteral("1.0.2-85-stable");
};

// One queue column: rows with the roles "number", "allItems" and
// "readyItems", and the row count as `count`.
class FakeOrderModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NumberRole = Qt::UserRole + 2, AllItemsRole = Qt::UserRole + 4, ReadyItemsRole };
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A row is a map {number, allItems, readyItems}.
    Q_INVOKABLE void append(const QVariantMap &row);
    Q_INVOKABLE void insert(int at, const QVariantMap &row);
    Q_INVOKABLE void set(int at, const QVariantMap &row);
    Q_INVOKABLE void remove(int at);
    // Replaces every row with `rows` at once.
    Q_INVOKABLE void reset(const QVariantList &rows);
signals:
    void countChanged();
private:
    QList<QVariantMap> m_rows;
};

class FakePromoModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList promoImagesToShow MEMBER m_images NOTIFY changed)
    Q_PROPERTY(bool active MEMBER m_active NOTIFY activeChanged)
public:
    using QObject::QObject;
    Q_INVOKABLE void setActive(bool active);
signals:
    void changed();
    void activeChanged();
private:
    QVariantList m_images;
    bool m_active = true;
};

// The order-queue page controller; counts its activations.
class FakeOrdersPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(FakeOrderModel *preparingOrdersModel READ preparing CONSTANT)
    Q_PROPERTY(FakeOrderModel *readyOrdersModel READ ready CONSTANT)
    Q_PROPERTY(FakePromoModel *promoImagesModel READ promo CONSTANT)
    Q_PROPERTY(QString logo MEMBER m_logo NOTIFY infoChanged)
    Q_PROPERTY(bool isShowOrdersReadyProgress MEMBER m_progress NOTIFY infoChanged)
    Q_PROPERTY(int enabledCount MEMBER m_enabledCount NOTIFY activationChanged)
    Q_PROPERTY(int disabledCount MEMBER m_disabledCount NOTIFY activationChanged)
public:
    explicit FakeOrdersPage(QObject *parent = nullptr);
    FakeOrderModel *preparing() { return &m_preparing; }
    FakeOrderModel *ready() { return &m_ready; }
    FakePromoModel *promo() { return &m_promo; }
public slots:
    void enabled();
    void disabled();
signals:
    void infoChanged();
    void activationChanged();
private:
    FakeOrderModel m_preparing;
    FakeOrderModel m_ready;
    FakePromoModel m_promo;
    QString m_logo;
    bool m_progress = false;
    int m_enabledCount = 0;
    int m_disabledCount = 0;
};

// The window settings model: keeps what was loaded last.
class FakeUiSettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap loaded MEMBER m_loaded NOTIFY loadedChanged)
public:
    using QObject::QObject;
    Q_INVOKABLE void load(const QVariantMap &json);
signals:
    void loadedChanged();
private:
    QVariantMap m_loaded;
};

// The window settings page: a save stores what the model was loaded with,
// keeping only the three known keys, unless `saveError` makes it fail.
class FakeSettingsPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap uiJson MEMBER m_uiJson NOTIFY uiJsonChanged)
    Q_PROPERTY(FakeUiSettingsModel *uiSettings READ uiSettings CONSTANT)
    Q_PROPERTY(QString saveError MEMBER m_saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(int saveCount MEMBER m_saveCount NOTIFY saveCountChanged)
public:
    explicit FakeSettingsPage(QObject *parent = nullptr);
    FakeUiSettingsModel *uiSettings() { return &m_model; }
    Q_INVOKABLE void saveUiSettings(const QJSValue &callback = QJSValue());
    // Replaces the stored settings as a load from the store would.
    Q_INVOKABLE void store(const QVariantMap &json);
public slots:
    void enabled() {}
    void disabled() {}
signals:
    void uiJsonChanged();
    void saveErrorChanged();
    void saveCountChanged();
private:
    FakeUiSettingsModel m_model;
    QVariantMap m_uiJson;
    QString m_saveError;
    int m_saveCount = 0;
};

// Stands in for the application's `AppCore` singleton in QML tests and
// previews: dispatch answers from a table of canned results instead of
// running flows, and every call is recorded. Like the real dispatch, the
// callback comes later, from the event loop; with `holdResults` set it comes
// only when the test calls `release()`.
class FakeAppCore : public QObject {
    Q_OBJECT
    Q_PROPERTY(FakeQmlEnv *qmlEnv READ qmlEnv CONSTANT)
    Q_PROPERTY(FakeSyncService *syncDBService READ syncDBService CONSTANT)
    Q_PROPERTY(FakeAuthPage *authPage READ authPage CONSTANT)
    Q_PROPERTY(FakeOrdersPage *ordersPage READ ordersPage CONSTANT)
    Q_PROPERTY(FakeSettingsPage *settingspage READ settingsPage CONSTANT)
    Q_PROPERTY(bool holdResults MEMBER m_holdResults NOTIFY holdResultsChanged)
public:
    explicit FakeAppCore(QObject *parent = nullptr);

    // Registers the type `AppCore` of the module `vx4App` 1.0; every engine
    // gets its own instance.
    static void registerType();

    FakeQmlEnv *qmlEnv() { return &m_env; }
    FakeSyncService *syncDBService() { return &m_sync; }
    FakeAuthPage *authPage() { return &m_auth; }
    FakeOrdersPage *ordersPage() { return &m_orders; }
    FakeSettingsPage *settingsPage() { return &m_settings; }

    // The result values a dispatch of `name` hands to its callback; an
    // unlisted name answers with no values (success).
    Q_INVOKABLE void setResult(const QString &name, const QVariantList &values);
    Q_INVOKABLE void dispatch(const QString &name, const QJSValue &args = QJSValue(),
                              const QJSValue &callback = QJSValue());
    // Names dispatched so far, oldest first, and the arguments of each.
    Q_INVOKABLE QStringList dispatched() const { return m_dispatched; }
    Q_INVOKABLE QVariantList dispatchedArgs() const { return m_dispatchedArgs; }
    // Callbacks held back while `holdResults` is set.
    Q_INVOKABLE int pendingCount() const { return int(m_pending.size()); }
    // Calls the oldest held callback with `values` (or the canned result
    // when `values` is empty and a result is set).
    Q_INVOKABLE void release(const QVariantList &values = {});
    Q_INVOKABLE void raiseError(const QString &title, const QString &message) { emit error(title, message); }

signals:
    void error(const QString &title, const QString &message);
    void holdResultsChanged();

private:
    struct Pending {
        QString name;
        QJSValue callback;
    };
    void answer(const QJSValue &callback, const QVariantList &values);

    FakeQmlEnv m_env;
    FakeSyncService m_sync;
    FakeAuthPage m_auth;
    FakeOrdersPage m_orders;
    FakeSettingsPage m_settings;
    QHash<QString, QVariantList> m_results;
    QStringList m_dispatched;
    QVariantList m_dispatchedArgs;
    QList<Pending> m_pending;
    bool m_holdResults = false;
};
