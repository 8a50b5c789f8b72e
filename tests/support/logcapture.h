#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "shared/logging.h"

// Takes the process-wide log handler slot for its lifetime and records every
// line, from any thread. Only one capture may live at a time.
class LogCapture
{
public:
    struct Line {
        QString message;
        QByteArray file;
        QByteArray function;
        int line = 0;
        int level = 0;
    };

    LogCapture();
    ~LogCapture();

    QList<Line> lines() const;
    // Messages that start with `prefix` (all messages when empty).
    QStringList messages(const QString &prefix = {}) const;
    void clear();

private:
    static void handle(const QString &message, const char *file, const char *function, int line,
                       int level);
    mutable QMutex m_mutex;
    QList<Line> m_lines;
    LogHandler m_previous;
};
