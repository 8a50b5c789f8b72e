#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real mosquitto broker for one test, on 127.0.0.1 and a free port, that
// lets in only the given user (no anonymous access, no persistence). It can
// be stopped and started again on the same port; the destructor stops it.
class MosquittoBroker
{
public:
    explicit MosquittoBroker(const QString &user = QStringLiteral("vx4-test"),
                             const QString &password = QStringLiteral("vx4-test-password"));
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Starts the broker (again) and waits, bounded, until it accepts
    // connections. False when it could not; error() says why.
    bool start();
    // SIGTERM, then a kill if it lingers. Returns once the process is gone.
    void stop();
    bool isRunning() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; } // kept across stop() and start()
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // Before the first start(): the broker logs every packet it sends and
    // receives too ("Received PUBACK from <client id> ..."), so a test can
    // see what a client acknowledged without turning its own event loop.
    void logEveryPacket() { m_everyPacket = true; }

    QString error() const { return m_error; }
    // How many subscriptions to exactly this filter the broker has taken
    // (kept across restarts). A publish sent once the count is reached
    // reaches them: the broker handles one packet at a time.
    int subscriptions(const QString &filter) const;
    // Everything the broker logged so far (kept across restarts): its console
    // output, then its log with connection messages.
    QString log();

private:
    bool startOnce();
    bool writeFiles();
    bool waitUntilListening();

    QTemporaryDir m_dir;
    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    bool m_filesWritten = false;
    bool m_everStarted = false;
    bool m_everyPacket = false;
    QProcess m_process;
    QByteArray m_output;
    QString m_error;
};
