#pragma once

#include "../flowpoint.h"
#include "seedrows.h"

#include <QByteArray>
#include <QDateTime>
#include <QSignalSpy>
#include <ctime>

// A point with taps "3" ("Кран 3") and "4" ("Кран 4"), a keg menu position
// (id 10), a non-keg one (id 11), and kegs seeded as the tests need.
struct KegPoint : FlowPoint
{
    KegPoint()
    {
        seedTap(QStringLiteral("3"), QStringLiteral("Кран 3"));
        seedTap(QStringLiteral("4"), QStringLiteral("Кран 4"));
        seedMenu(10, 100, QStringLiteral("keg_alcohol"));
        seedMenu(11, 101, QStringLiteral("simple"));
        seedMenu(12, 102, QStringLiteral("keg_non_alcohol"));
    }

    void seedTap(const QString &id, const QString &name, qint64 deletedAt = 0)
    {
        SeedRows::insert(QStringLiteral("tap"),
                         SeedRows::values({{"id", id.toInt()},
                                           {"name", name},
                                           {"deleted_at", deletedAt ? QVariant(deletedAt) : QVariant()}}),
                         db.db());
    }
    void seedMenu(int menuId, int nomenclatureId, const QString &saleSpecification)
    {
        SeedRows::insert(QStringLiteral("nomenclature"),
                         SeedRows::values({{"id", nomenclatureId},
                                           {"name", "n"},
                                           {"sale_specification", saleSpecification},
                                           {"created_at", 1},
                                           {"updated_at", 1}}),
                         db.db());
        SeedRows::insert(QStringLiteral("menu"),
                         SeedRows::values({{"id", menuId}, {"nomenclature_id", nomenclatureId}}),
                         db.db());
    }
    // A keg of 30 units, 5 used, opened at 1000 with its dates.
    void seedKeg(const QString &uuid, const QString &tapId = QString(), qint64 deletedAt = 0,
                 qint64 openedAt = 1000)
    {
        SeedRows::insert(QStringLiteral("keg"),
                         SeedRows::values({{"uuid", uuid},
                                           {"menu_id", 10},
                                           {"nomenclature_id", 100},
                                           {"quantity", 30},
                                           {"used_quantity", 5},
                                           {"tap_id", tapId.isEmpty() ? QVariant() : QVariant(tapId.toInt())},
                                           {"markcode", "MC-1"},
                                           {"rr_status", "success"},
                                           {"rr_description", "ok"},
                                           {"opened_at", openedAt ? QVariant(openedAt) : QVariant()},
                                           {"expired_at", 5000},
                                           {"rotted_at", 6000},
                                           {"created_by", 1},
                                           {"created_at", 100},
                                           {"updated_at", 100},
                                           {"deleted_at", deletedAt ? QVariant(deletedAt) : QVariant()}}),
                         db.db());
    }

    QVariantMap keg(const QString &uuid) const
    {
        return row(QStringLiteral("SELECT * FROM keg WHERE uuid = '%1'").arg(uuid));
    }
    QList<QVariantMap> actions() const { return rows(QStringLiteral("SELECT * FROM keg_action ORDER BY rowid")); }
};

// Pins the local time zone for a scope, so that "local day" differs from UTC.
class LocalZone
{
public:
    explicit LocalZone(const char *zone)
        : m_previous(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_wasSet;
};

inline qint64 localMoment(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
}
