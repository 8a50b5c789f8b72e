#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"
#include "itemflowenv.h"

#include <functional>

// Runs a test's body with the receipt-item base in the run frame, after the
// base has taken the current order, and opens the base's helpers to it.
class BaseProbeFlow : public IChangeReceiptItem
{
public:
    using Body = std::function<void(BaseProbeFlow &, FlowFrame &)>;

    BaseProbeFlow(ItemFlowEnv &fixture, Body body)
        : IChangeReceiptItem(&fixture.env, fixture.services, {}, QStringLiteral("probe")),
          m_body(std::move(body))
    {
    }

    QFuture<QList<QJSValue>> run() override
    {
        return runInFrame(VX_FLOW_SITE(), "[FLOW][BASEPROBE]", [this](FlowFrame &frame) {
            takeCurrentOrder();
            m_body(*this, frame);
            return QList<QJSValue>();
        });
    }

    // Runs the flow and waits for it; the after-commit steps have landed.
    FlowResult runAndWait()
    {
        QFuture<QList<QJSValue>> future = run();
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs))
            return FlowResult::failure(QStringLiteral("timeout"), QString());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return FlowResult(future.result());
    }

    using IChangeReceiptItem::currentOrder;
    using IChangeReceiptItem::deleteEmptyReceipt;
    using IChangeReceiptItem::recalcOrderDiscounts;
    using IChangeReceiptItem::recalcRecipeChanges;
    using IChangeReceiptItem::saveOrder;
    using IChangeReceiptItem::saveReceiptItems;
    using IChangeReceiptItem::saveReceipts;
    using IChangeReceiptItem::saveRecipeChanges;
    using IChangeReceiptItem::storedItems;
    using IChangeReceiptItem::storedReceipts;
    using IChangeReceiptItem::storedRecipeChanges;

private:
    Body m_body;
};
