#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Runs the statements of one migration step on one query object and writes
// the step's "[DB] op=migrate" lines in the migration's name, file and
// function. Every migration goes through it, so all of them log alike.
class MigrationScript
{
public:
    // How a failing statement is reported.
    enum class OnFailure {
        DbErrorLine,     // "[DB] op=migrate status=error db-error=<error>", warning
        MsgErrorLine,    // "[DB] op=migrate status=error msg=<error>", warning
        CriticalMessage, // Qt's critical message: the step's signature and the error
    };

    struct Statement {
        Statement(const char *text, OnFailure failure = OnFailure::DbErrorLine)
            : sql(QString::fromUtf8(text)), onFailure(failure) {}
        Statement(const QString &text, OnFailure failure = OnFailure::DbErrorLine)
            : sql(text), onFailure(failure) {}
        QString sql;
        OnFailure onFailure;
    };

    // Where the step is written: filled by VX_MIGRATION_SITE in the step itself.
    struct Site {
        const char *file;
        const char *signature;
        int line;
    };

    // `label` is the word that the log lines carry, normally the stored name.
    MigrationScript(const QSqlDatabase &db, const Site &site, const QString &label);

    // The common up: start line, each statement in order, false at the first
    // failure (no end line), else the end line and true.
    bool up(const QList<Statement> &statements);
    // The common down: start line, each statement in order, end line and
    // true. A statement that finds nothing to take back (a table or column
    // that is not there, a column already back: down must be safe where up
    // never ran) is passed over; any other failure (a busy or locked
    // database, a read-only or full file) is reported like an up's and
    // returns false at once, so that the caller's transaction rolls back
    // instead of keeping a half-taken-back schema.
    bool down(const QStringList &statements);
    // A down that stops at its first failing statement the way an up does,
    // whatever the failure.
    bool downChecked(const QList<Statement> &statements);

    // Pieces for steps that leave the common shape.
    void logStep(const char *step) const; // "[DB] op=migrate msg=<label>:<step>", debug
    bool exec(const Statement &statement);
    QSqlQuery &query() { return m_query; }

    // Whether `table` has `column`; a failed probe counts as missing.
    static bool columnExists(QSqlQuery &query, const QString &table, const QString &column);

    // "DROP TABLE IF EXISTS <table>" for each table, in order.
    static QStringList dropTables(std::initializer_list<const char *> tables);

    // Makes the next HTTP synchronisation fetch every row again, so that new
    // tables and columns receive the server's data.
    static QString resetLastUpdate(); // "UPDATE config SET value = 0 WHERE key = 'last_update'"

private:
    bool runChecked(const char *start, const char *end, const QList<Statement> &statements);
    void log(const QString &message, int level) const;
    void reportFailure(OnFailure how) const;

    QSqlQuery m_query;
    Site m_site;
    QByteArray m_label;
    QByteArray m_function;
};

#define VX_MIGRATION_SITE (MigrationScript::Site{__FILE__, Q_FUNC_INFO, __LINE__})
