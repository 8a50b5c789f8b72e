#pragma once

#include "appcore/iservice.h"
#include "services/logs/logwriter.h"

#include <QString>
#include <QtMessageHandler>
#include <functional>

// Prints a log line on standard output with its level prefix ("[WARNING] ").
void printLogLine(int level, const QString &text);

// The running half of logging: while one lives, every line of the sink and
// every Qt message is printed and handed to its writer for logs.db (sink lines
// only at or above the persist threshold).
class ILogService : public IService
{
    Q_OBJECT
public:
    explicit ILogService(QObject *parent = nullptr);
    ~ILogService() override;

    // Opens logs.db; AppCore calls it once, after making this service current.
    void startWriter();
    // Empties logs.db (the remove-database flow); see LogWriter::clear.
    // False when the log keeps its lines.
    bool clearLogs(const std::function<bool()> &alongside = {});

    // The service whose writer stores the lines; null while there is none.
    static void setCurrent(ILogService *service);
    static ILogService *current();
    // Sink lines below this level are printed but not stored (100: none).
    static void setPersistThreshold(int level);
    static int persistThreshold();

    static void handleLog(const QString &message, const char *file, const char *function, int line,
                          int level);
    static void qtMessageHandler(QtMsgType type, const QMessageLogContext &context,
                                 const QString &message);

protected:
    LogWriter writer;

private:
    QtMessageHandler m_previousQtHandler;
};
