#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

// The configuration store: one value per key of the `config` table. Keeps
// nothing in memory and does not touch the environment; a write reaches
// AppEnv only when the environment service reads the table again.
class ENVRepo : public QObject
{
    Q_OBJECT
public:
    explicit ENVRepo(QObject *parent = nullptr);

public Q_SLOTS:
    // On the calling thread's connection; throw DBException on failure.
    static void insertENV(QString name, QVariant value);
    // The stored text, or empty text when the key is not stored.
    static QString selectENV(QString name);

    // Through AsyncSQLQuery. A JSON object (or a map) is stored as compact
    // JSON, anything else as its text.
    static QFuture<void> asyncInsertENV(QString name, QVariant value);
    // The stored value, or an invalid variant when the key is not stored.
    static QFuture<QVariant> asyncSelectENV(QString name);
};
