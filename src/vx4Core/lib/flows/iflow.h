#pragma once

#include "appcore/appservices.h"
#include "flows/flowargs.h"
#include "flows/flowframe.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

class AppEnv;
class Order;

// A named business operation. Created by FlowFactory for one dispatch, run
// once and deleted by its owner once the result has been delivered, so the
// body may use the object while it runs.
class IFlow
{
public:
    IFlow(AppEnv *env, AppServices services, QJsonObject args, QString name);
    virtual ~IFlow();
    IFlow(const IFlow &) = delete;
    IFlow &operator=(const IFlow &) = delete;

    // An empty list or [false] is success; [message, description] a handled
    // failure.
    virtual QFuture<QList<QJSValue>> run() = 0;

    const QString &name() const { return m_name; }

protected:
    // Runs `body` in the shared frame (see FlowFrame) with this flow's
    // environment. Call as runInFrame(VX_FLOW_SITE(), "[FLOW][TAG]", ...).
    QFuture<QList<QJSValue>> runInFrame(FlowSite site, const char *tag, FlowFrame::Body body,
                                        FlowFrame::Lock lock = FlowFrame::Lock::Write) const;
    // After the commit `order` replaces AppEnv's current order when that is
    // still the same order, so that the next flow on it does not save the
    // copy held before this change.
    void refreshSelectedOrder(FlowFrame &frame, const Order &order) const;

    AppEnv *m_env; // not owned
    FlowArgs m_args;
    QString m_name;

    // Handles of the services flows use (not owned; null until the service
    // is part of the core).
    UserAccessService *m_userAccess;
    BusinessAccessService *m_businessAccess;
    Kkt::Service *m_kkt;
    Printing::PrintService *m_print;
    AcquiringService *m_acquiring;
    ScanService *m_scan;
    MathCoreService *m_mathCore;
    LogicService *m_logic;
    DocsInBoxEgaisService *m_docsInBoxEgais;
    DocsInBoxMarkingService *m_docsInBoxMarking;
};
