#include "freepriceitemflow.h"

#include "entities/menu.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cmath>

VX_REGISTER_FLOW("change_free_price_item", FreePriceItemFlow)

namespace {
QString freePriceTr(const char *text)
{
    return QCoreApplication::translate("FreePriceItemFlow", text);
}
}

FreePriceItemFlow::FreePriceItemFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("free_price_item_flow")),
      m_uuid(m_args.text(QStringLiteral("uuid"))),
      m_value(m_args.integer(QStringLiteral("value"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

QFuture<QList<QJSValue>> FreePriceItemFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][FREEPRICEITEM]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = freePriceTr("Невозможно применить цену");
        const QStringList uuids = texts(m_uuids);
        // The named item only chooses the menu rules; without one none apply.
        requireOrderItems(frame, m_uuid.isEmpty() ? uuids : uuids + QStringList{m_uuid}, refused);
        const ReceiptItem named = m_logic->receiptItem(m_uuid).item().result();
        const Menu menu = m_logic->menu(named.menu_id).menu().result();
        if (!menu.uuid.isEmpty() && menu.is_free_price && m_value == 0)
            throw TextException(refused, freePriceTr("Свободная цена не может быть нулевой"));

        requireOrderItems(frame, uuids, refused, ItemScope::Unpaid);
        const QList<ReceiptItem> loaded = m_logic->receiptItem(QString()).listByUuids(uuids).result();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QList<ReceiptItem> items;
        for (ReceiptItem item : loaded) {
            if (m_value < item.min_price)
                throw TextException(refused,
                                    freePriceTr("Цена ниже минимальной цены маркированного товара"));
            const int t = checkedInt(
                std::trunc((double(m_value) + item.recipe_price) * item.quantity), refused,
                freePriceTr("Некорректное значение"));
            item.set_updated_at(now);
            item.set_menu_price(m_value);
            item.set_price(item.quantity == 0.0
                               ? t
                               : checkedInt(std::trunc(t / item.quantity), refused,
                                            freePriceTr("Некорректное значение")));
            item.set_total(t < 0 ? 0 : t);
            items.append(item);
        }

        const OrderSnapshot snapshot = recalcOrderDiscounts(items, {});
        saveReceiptItems(frame, snapshot.items);
        saveReceipts(frame, snapshot.receipts);
        saveOrder(frame, snapshot.order, true);
        if (!snapshot.recipeChanges.isEmpty())
            saveRecipeChanges(frame, snapshot.recipeChanges);

        frame.changed({ReceiptItemRecipeChange::TABLE_NAME, ReceiptItem::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
