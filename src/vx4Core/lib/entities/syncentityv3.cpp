#include "entities/syncentityv3.h"

#include <QDateTime>

QString SyncEntityV3::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))
        + QLatin1String("+00:00");
}
