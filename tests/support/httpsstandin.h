#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class QSslServer;
class QSslSocket;

// Certificates made with `openssl` for one test run: a CA, a server
// certificate for 127.0.0.1 signed by it, and a self-signed one for
// 127.0.0.1 that no CA vouches for.
class TestCertificates
{
public:
    TestCertificates();
    // False (with the reason in error()) when openssl is missing or failed.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QSslCertificate untrusted;
    QSslKey untrustedKey;

private:
    bool run(const QStringList &arguments);
    QTemporaryDir m_dir;
    bool m_ready = false;
    QString m_error;
};

// A loopback HTTPS/1.1 server on 127.0.0.1 (a free port) serving fixed
// files, for code that must reach a TLS server of its own:
//     HttpsStandIn server(certs.server, certs.serverKey);
//     server.serve("/a/Updates.xml", xml);
//     server.serve("/a/missing", {}, 404);
//     server.stall("/a/big.7z", firstBytes); // headers and some bytes, then silence
// A path that is not served answers 404. Every request's path is recorded.
class HttpsStandIn : public QObject
{
    Q_OBJECT
public:
    HttpsStandIn(const QSslCertificate &certificate, const QSslKey &key,
                 QObject *parent = nullptr);
    ~HttpsStandIn() override;

    bool isListening() const;
    QUrl origin() const; // https://127.0.0.1:<port>

    void serve(const QString &path, const QByteArray &body, int status = 200);
    void stall(const QString &path, const QByteArray &firstBytes);
    QStringList requests() const { return m_requests; }

private:
    struct Answer
    {
        QByteArray body;
        int status = 200;
        bool stall = false;
    };
    void accept();
    void read(QSslSocket *socket);

    QSslServer *m_server;
    QHash<QString, Answer> m_answers;
    QStringList m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
};
