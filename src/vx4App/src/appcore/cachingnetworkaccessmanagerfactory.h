#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Gives the QML engine network managers that keep remote images (the logo,
// promo pictures) in a disk cache, "cache" below the working directory.
class CachingNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    static constexpr qint64 kMaxCacheSize = 20 * 1024 * 1024;

    QNetworkAccessManager *create(QObject *parent) override;
};
