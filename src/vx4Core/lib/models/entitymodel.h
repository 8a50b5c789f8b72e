#pragma once

#include "shared/exceptions.h"
#include "shared/voidfuture.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QString>

// Base of the list models that hold the rows of one table of the point
// database: views bind to them by role, services and flows look rows up.
class EntityModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit EntityModel(QObject *parent = nullptr);
    ~EntityModel() override;

    // "[MODEL][<tag>] op=<op> status=error msg="…" desc="…"" at critical level,
    // attributed to `className`; for handlers that must not touch a model
    // (they may run on another thread after it is gone).
    static void logFailure(const QByteArray &className, const QString &tag, const char *op,
                           const AppException &e);

public Q_SLOTS:
    // Reloads the whole table; the uuid is accepted for callers that name a
    // changed row, but every load is a full one. The future finishes after
    // the rows were swapped in, or after a failure was logged.
    virtual VoidFuture update(QString uuid) = 0;
    VoidFuture update() { return update(QStringLiteral("")); }
    // Deletes the member's old rows from the table; the loaded rows stay
    // until the next load.
    virtual VoidFuture removeOldEntity(int day) = 0;
    VoidFuture removeOldEntity() { return removeOldEntity(0); }

protected:
    // The same, attributed to the concrete model.
    void logFailure(const QString &tag, const char *op, const AppException &e) const
    {
        logFailure(metaObject()->className(), tag, op, e);
    }
};
