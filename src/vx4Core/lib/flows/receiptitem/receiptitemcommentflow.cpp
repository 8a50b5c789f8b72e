#include "receiptitemcommentflow.h"

#include "entities/receiptitem.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

VX_REGISTER_FLOW("change_receipt_item_comment", ReceiptItemCommentFlow)

namespace {
QString commentFlowTr(const char *text)
{
    return QCoreApplication::translate("ReceiptItemCommentFlow", text);
}
}

ReceiptItemCommentFlow::ReceiptItemCommentFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("receipt_item_comment_flow")),
      m_comment(m_args.text(QStringLiteral("comment"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

QFuture<QList<QJSValue>> ReceiptItemCommentFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][RECEIPTITEMCOMMENT]", [this](FlowFrame &frame) {
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(commentFlowTr("Невозможно изменить заказ!"), access.message);
        if (m_uuids.isEmpty())
            throw TextException(commentFlowTr("Не найдены позиции"), QString());

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStringList uuids;
        for (const QJsonValue &value : std::as_const(m_uuids))
            uuids << value.toString();
        // Bound, so a comment or uuid never changes the statement.
        QList<ReceiptItem> items = m_logic->receiptItem(QString()).listByUuids(uuids).result();
        for (ReceiptItem &item : items) {
            item.set_comment(m_comment);
            item.set_updated_at(now);
        }
        if (!items.isEmpty()) {
            BoundInsert::insert(frame, items);
            frame.journal(items);
        }
        frame.changed(ReceiptItem::TABLE_NAME);
        return QList<QJSValue>();
    });
}
