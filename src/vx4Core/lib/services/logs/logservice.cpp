#include "logservice.h"

#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

namespace {
// Every line of the push is filed under one function name, whichever
// continuation writes it, so the server can group them.
void logPushLine(int level, const QString &text, int line)
{
    logMessage(text, logging::baseName(__FILE__), "LogService::update::<lambda_1>::operator ()",
               line, level);
}

struct Failure {
    QString message;
    QString description;
};

// Any way a step can end other than with its result counts as a failure.
template<typename T>
std::optional<Failure> failureOf(QFuture<T> &step)
{
    try {
        step.waitForFinished(); // finished already; throws what the step stored
        if (step.isCanceled())
            return Failure{AppException().message(), {}};
        return std::nullopt;
    } catch (const AppException &e) {
        return Failure{e.message(), e.description()};
    } catch (const std::exception &e) {
        return Failure{AppException().message(), QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return Failure{AppException().message(), {}};
    }
}

QJsonObject toJson(const LogRecord &row)
{
    return {
        {QStringLiteral("timestamp"), row.timestamp},
        {QStringLiteral("level"), row.level},
        {QStringLiteral("message"), row.message},
        {QStringLiteral("file"), row.file},
        {QStringLiteral("line"), row.line},
        {QStringLiteral("function"), row.function},
    };
}
}

LogService::PreparedPush LogService::preparePush(const Uploader &uploader, int minLevel)
{
    PreparedPush push;
    const QList<LogRecord> rows = LogWriter::readUnsent(MaxPushRows, minLevel, MaxPushBytes);
    if (rows.isEmpty())
        return push;
    QJsonArray body;
    push.ids.reserve(rows.size());
    for (const LogRecord &row : rows) {
        push.ids.append(row.id);
        body.append(toJson(row));
    }
    try {
        push.sent = uploader(body);
    } catch (...) {
        push.sent = QtFuture::makeExceptionalFuture<QJsonObject>(std::current_exception());
    }
    return push;
}

LogService::LogService(QObject *parent)
    : ILogService(parent),
      m_logConfig([] { return LogConfig(); }),
      m_online([] { return true; }),
      m_supportMode([] { return false; })
{
    connect(&m_timer, &QTimer::timeout, this, &LogService::update);
}

LogService::~LogService()
{
    m_preparing.waitForFinished();
}

void LogService::setUploader(Uploader uploader)
{
    m_uploader = std::move(uploader);
}

void LogService::setLogConfigSource(std::function<LogConfig()> source)
{
    m_logConfig = std::move(source);
}

void LogService::setOnlineSource(std::function<bool()> source)
{
    m_online = std::move(source);
}

void LogService::setSupportModeSource(std::function<bool()> source)
{
    m_supportMode = std::move(source);
}

void LogService::run()
{
    if (!m_online()) {
        m_timer.stop();
        return;
    }
    update();
    m_timer.start(m_logConfig().period_push_ms);
}

void LogService::stop()
{
    m_timer.stop();
}

void LogService::update()
{
    if (m_supportMode())
        return;
    const LogConfig config = m_logConfig();
    if (!config.enabled) {
        setPersistThreshold(100);
        return;
    }
    setPersistThreshold(0);
    // A running push still holds its rows unsent: a second one would read and
    // send them again.
    if (m_pushInFlight || !m_uploader)
        return;
    m_pushInFlight = true;
    m_preparing = QtConcurrent::run(QThreadPool::globalInstance(), &LogService::preparePush,
                                    m_uploader, config.push_lvl);
    whenDone(m_preparing, [this](QFuture<PreparedPush> prepared) {
        upload(prepared.resultCount() > 0 ? prepared.result() : PreparedPush());
    });
}

void LogService::upload(const PreparedPush &push)
{
    if (push.ids.isEmpty()) {
        finishPush();
        return;
    }
    whenDone(push.sent, [this, ids = push.ids](QFuture<QJsonObject> finished) {
        if (const std::optional<Failure> failure = failureOf(finished)) {
            pushFailed(failure->message, failure->description);
            return;
        }
        m_failedPushes = 0;
        whenDone(writer.synced(ids), [this](QFuture<void> marked) {
            // The server has the rows; unmarked, they go out again next time.
            if (const std::optional<Failure> failure = failureOf(marked)) {
                logging::LineBuilder line;
                line << "[LOGS] op=mark status=error msg=" << failure->message
                     << " desc=" << failure->description;
                logPushLine(2, line.text(), __LINE__);
            } else {
                logPushLine(0, QStringLiteral("[LOGS] op=sent status=ok"), __LINE__);
            }
            finishPush();
        });
    });
}

void LogService::pushFailed(const QString &message, const QString &description)
{
    logging::LineBuilder line;
    line << "[LOGS] op=sent status=error msg=" << message << " desc=" << description;
    logPushLine(2, line.text(), __LINE__);
    if (++m_failedPushes > 4) {
        m_failedPushes = 0;
        emit push(PushType::SyncFailure, QObject::tr("Не удалось отправить логи: %1").arg(message),
                  false);
    }
    finishPush();
}

void LogService::finishPush()
{
    m_pushInFlight = false;
}
