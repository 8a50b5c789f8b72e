#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads a flow's JSON arguments by one rule: a value is taken only when its
// JSON type fits (integers only from whole numbers, doubles from numbers,
// texts from strings, booleans from booleans, arrays and objects as such);
// a missing key or a value of another type gives the default, unreported.
class FlowArgs
{
public:
    FlowArgs() = default;
    explicit FlowArgs(QJsonObject args) : m_args(std::move(args)) {}

    const QJsonObject &json() const { return m_args; }
    bool contains(const QString &key) const { return m_args.contains(key); }

    int integer(const QString &key, int defaultValue = 0) const;
    qint64 integer64(const QString &key, qint64 defaultValue = 0) const;
    double number(const QString &key, double defaultValue = 0.0) const;
    QString text(const QString &key, const QString &defaultValue = {}) const;
    bool boolean(const QString &key, bool defaultValue = false) const;
    QJsonArray array(const QString &key) const;
    QJsonObject object(const QString &key) const;

    // An id argument: empty when missing or not a string; a non-empty text
    // that is not an id (see isId) throws TextException, so a caller's text
    // never reaches a journal row in an id's place. Call it in the flow's
    // body, where the run frame turns the refusal into the result.
    QString uuid(const QString &key) const;

    // A uuid ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx") or an id of the same
    // alphabet that other terminals and demo data use ("demo-table-uuid-1"):
    // letters, digits, '-' and '_', at most 64 characters.
    static bool isId(const QString &text);

private:
    QJsonObject m_args;
};
