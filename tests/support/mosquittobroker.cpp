#include "mosquittobroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
const QString BrokerProgram = QStringLiteral("/usr/sbin/mosquitto");
const QString PasswdProgram = QStringLiteral("/usr/bin/mosquitto_passwd");
// Minutes of patience: a broker on a machine busy on every core starts late.
constexpr int StartTimeoutMs = 120000;
constexpr int StopTimeoutMs = 3000;

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
}

MosquittoBroker::MosquittoBroker(const QString &user, const QString &password)
    : m_user(user), m_password(password), m_port(freeLoopbackPort())
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes must not leave its broker running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

bool MosquittoBroker::writeFiles()
{
    if (m_filesWritten)
        return true;
    if (!m_dir.isValid() || m_port == 0) {
        m_error = QStringLiteral("no temporary folder or no free port");
        return false;
    }
    const QString passwordFile = m_dir.filePath(QStringLiteral("passwd"));
    QProcess passwd;
    passwd.setProcessChannelMode(QProcess::MergedChannels);
    passwd.start(PasswdProgram, {QStringLiteral("-b"), QStringLiteral("-c"), passwordFile, m_user, m_password});
    if (!passwd.waitForFinished(StartTimeoutMs) || passwd.exitStatus() != QProcess::NormalExit
        || passwd.exitCode() != 0) {
        m_error = QStringLiteral("mosquitto_passwd failed: ") + QString::fromLocal8Bit(passwd.readAll());
        return false;
    }

    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = config.errorString();
        return false;
    }
    QByteArray text;
    text += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    text += "allow_anonymous false\n";
    text += "password_file " + QFile::encodeName(passwordFile) + "\n";
    text += "persistence false\n";
    // A log file, not stdout: the broker flushes it line by line, so tests can
    // read what it saw while it runs.
    text += "log_dest file " + QFile::encodeName(m_dir.filePath(QStringLiteral("mosquitto.log"))) + "\n";
    text += "log_type error\nlog_type warning\nlog_type notice\nlog_type information\nlog_type subscribe\n";
    if (m_everyPacket)
        text += "log_type debug\n";
    text += "connection_messages true\n";
    // Started as root, the broker would switch to a "mosquitto" user that
    // cannot read the private temporary folder.
    if (::geteuid() == 0)
        text += "user root\n";
    config.write(text);
    m_filesWritten = true;
    return true;
}

bool MosquittoBroker::start()
{
    if (isRunning())
        return true;
    // The free port may be taken by someone else before the first start; a
    // restart keeps its port, since reconnecting clients rely on it.
    const int attempts = m_everStarted ? 1 : 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            m_port = freeLoopbackPort();
            m_filesWritten = false;
        }
        if (startOnce()) {
            m_everStarted = true;
            return true;
        }
    }
    return false;
}

bool MosquittoBroker::startOnce()
{
    m_error.clear();
    if (!writeFiles())
        return false;
    m_process.start(BrokerProgram, {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    if (!waitUntilListening()) {
        stop();
        return false;
    }
    return true;
}

bool MosquittoBroker::waitUntilListening()
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("mosquitto exited: ") + log();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("mosquitto did not listen on port %1: ").arg(m_port) + log();
    return false;
}

void MosquittoBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(StopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(StopTimeoutMs);
    }
    m_output += m_process.readAll();
}

bool MosquittoBroker::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString MosquittoBroker::log()
{
    m_output += m_process.readAll();
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    const QByteArray logged = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return QString::fromLocal8Bit(m_output + logged);
}

int MosquittoBroker::subscriptions(const QString &filter) const
{
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.log")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // "<time>: <client id> <qos> <filter>", one line per filter subscribed.
    const QRegularExpression line(QStringLiteral("^\\d+: \\S+ \\d ") + QRegularExpression::escape(filter) + QStringLiteral("$"),
                                  QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = line.globalMatch(QString::fromLocal8Bit(file.readAll())); it.hasNext(); it.next())
        ++count;
    return count;
}
