#pragma once

#include <QJsonObject>
#include <QString>

// Base of the configuration records: one record per key of the `config`
// table, built from its stored JSON and rendering its own. Records live by
// value and are never deleted through the base.
class IConfig
{
public:
    virtual QString key() const = 0;
    virtual QJsonObject toJson() const = 0;

    bool operator==(const IConfig &other) const { return toJson() == other.toJson(); }

protected:
    IConfig() = default;
    IConfig(const IConfig &) = default;
    IConfig &operator=(const IConfig &) = default;
    ~IConfig() = default;
};
