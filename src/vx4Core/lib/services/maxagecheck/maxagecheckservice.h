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

    // At most this much of an answer is kept in max_logs.response_body (and
    // in the log line); a longer one is cut there with a note saying so.
    static constexpr qsizetype maxStoredBodyBytes = 64 * 1024;
    static QString storedResponseBody(const QByteArray &body);

public Q_SLOTS:
    // Rebuilds the tokens from the configuration (also on every change).
    void run() override;
    void stop() override;

private:
    struct ApiRequestResult;
    using Tokens = QMap<QString, QString>; // legal-entity uuid -> token

    MaxLog checkAllLegalEntities(const QByteArray &code);
    // One request, waited for and read on the calling job's thread: only
    // taking the finished reply happens on the application thread, so no
    // answer, however big, is parsed or copied there.
    ApiRequestResult getMaxApiResponse(const QString &token, const QByteArray &code);

    AppEnv *m_env; // not owned
    QSharedPointer<const Tokens> m_tokens; // null until the first run()
    QMutex m_mutex;                        // guards m_tokens, never held while waiting
};
