#include "cachingnetworkaccessmanagerfactory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

QNetworkAccessManager *CachingNetworkAccessManagerFactory::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(parent);
    cache->setMaximumCacheSize(kMaxCacheSize);
    cache->setCacheDirectory(QStringLiteral("cache"));
    manager->setCache(cache); // the manager owns it from here
    return manager;
}
