#pragma once

#include <QSqlQuery>
#include <QString>

// One row of the command journal `flow_commands_hash`: a command of a flow
// run, with what it worked on and how it ended.
struct FlowCommandHash
{
    static constexpr const char *TABLE_NAME = "flow_commands_hash";

    qint64 id = 0;
    QString flow_name;
    QString command_name;
    QString entity_uuid;
    QString flow_args; // the command's JSON arguments, compact text
    bool is_finished = false;
    QString error_message;
    QString error_description;

    void fromQuery(const QSqlQuery &query);
};
