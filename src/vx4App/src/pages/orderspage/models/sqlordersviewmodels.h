#pragma once

#include "shared/abstractviewmodel.h"
#include "shared/asyncsqlquery.h"

#include <QString>

class AppEnv;
class QSqlQuery;

// One row of the queue: an order of the current general shift with its
// receipt items in work and those of them that are ready.
struct SqlOrder
{
    QString uuid;
    int number = 0;
    qint64 created_at = 0;
    int all_receipt_items = 0;
    int ready_receipt_items = 0;
    QString status;

    void fromQuery(const QSqlQuery &query);
};

// The orders behind both queue columns. Re-reads the point database when the
// order, receipt-item or shift tables or the current general shift change,
// off the GUI thread, and merges the result row by row so the lists don't
// flicker.
class SqlOrdersViewModels : public AbstractViewModel<SqlOrder>
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        NumberRole,
        CreatedAtRole,
        AllItemsRole,
        ReadyItemsRole,
        StatusRole,
    };

    explicit SqlOrdersViewModels(AppEnv *env, QObject *parent = nullptr);

    // The statement of a refresh and its bound values.
    static QString querySql();
    static SqlBinds queryBinds(const QString &shiftUuid, bool showUnpaid);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    VoidFuture templateUpdate() override;

private:
    AppEnv *m_env; // not owned
};
