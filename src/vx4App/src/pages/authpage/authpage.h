#pragma once

#include "pages/ipage.h"

#include <QMap>
#include <QVariantList>

// The controller behind the authorisation and loading pages and the support
// dialog: what the first synchronisation is bringing in, the point's and
// terminal's names, the partner's contacts, this machine's addresses and the
// version. Values from the environment are read at every property read.
class AuthPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString loadingStatus READ loadingStatus NOTIFY loadingStatusChanged)
    Q_PROPERTY(QString pointName READ pointName NOTIFY infoChanged)
    Q_PROPERTY(QString terminalName READ terminalName NOTIFY infoChanged)
    Q_PROPERTY(QString domain READ domain NOTIFY infoChanged)
    Q_PROPERTY(QString partner READ partner NOTIFY infoChanged)
    Q_PROPERTY(QString email READ email NOTIFY infoChanged)
    Q_PROPERTY(QString supportPhone READ supportPhone NOTIFY infoChanged)
    Q_PROPERTY(QVariantList networkInfo READ networkInfo NOTIFY networkInfoChanged)
    Q_PROPERTY(QString shortVersionString READ shortVersionString NOTIFY shortVersionStringChanged)
    Q_PROPERTY(QString longVersionString READ longVersionString NOTIFY longVersionStringChanged)
    Q_PROPERTY(int lvlPushLog READ lvlPushLog NOTIFY infoChanged)
    Q_PROPERTY(bool useHttps READ useHttps NOTIFY infoChanged)
    Q_PROPERTY(bool ignoreSslErrors READ ignoreSslErrors NOTIFY infoChanged)
    Q_PROPERTY(QString logo READ logo NOTIFY infoChanged)
public:
    // `sync` is the server synchronisation service: any object with the
    // signal tableSyncing(QString), announced before each table is applied.
    AuthPage(AppEnv *env, QObject *sync, QObject *parent = nullptr);

    QString loadingStatus() const { return m_loadingStatus; }
    QString pointName() const;
    QString terminalName() const;
    QString domain() const;
    QString partner() const;
    QString email() const;
    QString supportPhone() const;
    QVariantList networkInfo() const { return m_networkInfo; }
    QString shortVersionString() const { return m_shortVersionString; }
    QString longVersionString() const { return m_longVersionString; }
    int lvlPushLog() const;
    bool useHttps() const;
    bool ignoreSslErrors() const;
    QString logo() const;

public Q_SLOTS:
    void enabled() override {}
    void disabled() override {}

Q_SIGNALS:
    void loadingStatusChanged();
    void networkInfoChanged();
    void shortVersionStringChanged();
    void longVersionStringChanged();
    void infoChanged();

private Q_SLOTS:
    void onTableSyncing(const QString &table);

private:
    QString m_loadingStatus;
    QVariantList m_networkInfo;
    QString m_shortVersionString;
    QString m_longVersionString;
    const QMap<QString, QString> m_stepCaptions;
};
