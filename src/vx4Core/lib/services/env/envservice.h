#pragma once

#include "appcore/iservice.h"

#include <QJsonObject>
#include <QStringList>
#include <optional>

class AppEnv;

// Fills the environment from the `config` table and the command line, and
// re-reads the current general shift and selected order when told their
// tables changed. Reads the table, never writes it.
class ENVService : public IService
{
    Q_OBJECT
public:
    explicit ENVService(AppEnv *env, QObject *parent = nullptr);

    // The command line (without the program) that the first run applies;
    // the application's own arguments unless set.
    void setArguments(const QStringList &arguments);

public Q_SLOTS:
    // Loads the table into the environment; the first run that reaches the
    // table also applies the command line and fills the device uuid.
    void run() override;
    void stop() override;
    void updateEnvEntities(QString table);
    void applySecretMenuSettings(QJsonObject args);
    void resetLastUpdate();

protected:
    // Tells the user the database could not be read; waits for the answer.
    virtual void showDatabaseError();

private:
    void applyRow(const QString &key, const QString &value);
    void applyCommandLine();
    QStringList arguments() const;

    AppEnv *m_env; // not owned
    bool m_firstRun = true;
    std::optional<QStringList> m_arguments;
};
