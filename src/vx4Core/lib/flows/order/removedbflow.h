#pragma once

#include "appcore/appservices.h"
#include "flows/iflow.h"

#include <optional>

class IService;

// Wipes the terminal's local data so that it can be set up again: stops the
// services, resets the environment, empties the log and point databases,
// tells the server to stop synchronising this terminal and starts the
// database, configuration and log services again on an empty, current
// schema. Runs on the calling thread (the GUI thread, which owns the main
// database connection).
class RemoveDbFlow : public IFlow
{
public:
    RemoveDbFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] when every step worked, else [message, description] of the
    // first step that failed. A point database that could not be dropped, or
    // a log that could not be emptied, refuses the removal: nothing is wiped
    // and the server is not told. The services come back whatever happened.
    QFuture<QList<QJSValue>> run() override;

private:
    struct Failure
    {
        QString message;
        QString description;
    };

    // The services started again on the emptied databases, in start order:
    // log, database, environment, then user and business access.
    QList<IService *> servicesToRestart() const;

    // Logs a failed step; the first one becomes the result.
    void fail(const char *op, const IService *service, const QString &message,
              const QString &description);

    AppServices m_services;
    std::optional<Failure> m_failure; // the first failed step of this run
};
