#include "imageurl.h"

#include <QUrl>

QString safeImageUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url.toString();
    if (scheme == QLatin1String("qrc"))
        return url.toString();
    return {};
}
