#pragma once

#include "appcore/iservice.h"
#include "entities/maxlog.h"

#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

class AppEnv;

// Confirms a buyer's age through the outside identity service: asks about a
// verification session on behalf of each legal entity of the point that has
// an active integration token, stops at the first confirmation, and stores
// the outcome as a max_logs row that is journalled for the server.
class MaxAgeCheckService : public IService
{
    Q_OBJECT
public:
    MaxAgeCheckService(AppEnv *env, QObject *parent = nullptr);

    // Verifies the session code; yields the row of the last answer (the
    // confirming one, or the last refusal), or an empty row when no request
    // could be made. Callable from any thread; the work runs on the pool.
    QFuture<MaxLog> check(const QByteArray &code);

    // Whether a scanned code points at the state services portal.
    static bool isStatePortalCode(const QByteArray &code);

    // Tests only: also accept plain http addresses on a loopback host, where
    // the stand-in server speaks no TLS. Never set in the application.
    static void setAcceptLoopbackHttp(bool accept);

public Q_SLOTS:
    // Rebuilds the tokens from the configuration (also on every change).
    void run() override;
    void stop() override;

private:
    struct ApiRequestResult;
    using Tokens = QMap<QString, QString>; // legal-entity uuid -> token

    MaxLog checkAllLegalEntities(const QByteArray &code);
    QFuture<ApiRequestResult> getMaxApiResponse(const QString &token, const QByteArray &code);

    AppEnv *m_env; // not owned
    QSharedPointer<const Tokens> m_tokens; // null until the first run()
    QMutex m_mutex;                        // guards m_tokens, never held while waiting
};
