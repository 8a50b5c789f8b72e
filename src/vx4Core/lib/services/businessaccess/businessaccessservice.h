#pragma once

#include "appcore/iservice.h"
#include "services/businessaccess/accessresult.h"

#include <QHash>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

class AppEnv;
class LogicService;
class ReceiptItem;

// Whether a business action may go ahead in the point's present state (open
// shifts, paid orders, master terminal, registered clients, marking checks),
// whoever the user is. Flows call check() with their action id on their
// worker thread; QML reaches the same rules by key. A rule waits for the
// queries it needs on the calling thread; a failing query leaves check() as
// its exception.
class BusinessAccessService : public IService
{
    Q_OBJECT
public:
    BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    AccessResult check(int action, const QVariant &params) const;

    // The outcome of the marking checks of one item under the point's check
    // mode ("none", "basic" or "strict").
    struct MarkingVerdict
    {
        bool allowed = true;
        QString reason; // empty when allowed
    };
    static MarkingVerdict markingVerdict(const ReceiptItem &item, const QString &mode);

public Q_SLOTS:
    void run() override;
    void stop() override;
    // The callback gets false when allowed, the refusal text otherwise.
    void can(QString action, QJSValue cb);
    bool accessTo(QString action);

private:
    // The rule for a key, without parameters; an unknown key is refused.
    AccessResult checkKey(const QString &action) const;

    AccessResult checkOpenShift() const;
    AccessResult checkCloseShift() const;
    AccessResult checkCreateTransaction(bool isFiscal, qint64 processedAt) const;
    AccessResult checkOpenPersonalShift() const;
    AccessResult checkClosePersonalShift() const;
    AccessResult checkRemoveOrder(const QString &orderUuid) const;
    AccessResult checkEditOrder(const QString &orderUuid) const;
    AccessResult checkPrintedPredcheck(const QString &orderUuid) const;
    AccessResult checkEditAfterCorrection(const QString &orderUuid) const;
    AccessResult checkCreateOrder() const;
    AccessResult checkPayOrder() const;
    AccessResult checkClientUnique(const QJsonObject &client) const;
    AccessResult checkUndoDiscountReceipt() const;
    AccessResult checkUndoDiscountItem(const QString &itemUuid) const;
    AccessResult checkDeletedReason(const QJsonArray &itemUuids, int count) const;
    AccessResult checkApplyReadyDiscount(const QJsonObject &schedule) const;

    AppEnv *m_env;         // not owned
    LogicService *m_logic; // not owned
    QHash<QString, int> m_actionIds;
};
