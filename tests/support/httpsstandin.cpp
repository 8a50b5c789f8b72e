#include "httpsstandin.h"

#include "patience.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>

namespace {
QByteArray readStandInFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray standInReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}
}

TestCertificates::TestCertificates()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        m_error = QStringLiteral("openssl is not installed");
        return;
    }
    const QString d = m_dir.path() + QLatin1Char('/');
    QFile ext(d + QStringLiteral("server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"),
                               QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"),
                               QStringLiteral("-nodes")};
    m_ready = run(QStringList{"req", "-x509"} + ecKey
                  + QStringList{"-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "2",
                                "-subj", "/CN=vx4 test CA", "-addext",
                                "basicConstraints=critical,CA:TRUE", "-addext",
                                "keyUsage=critical,keyCertSign,cRLSign"})
        && run(QStringList{"req"} + ecKey
               + QStringList{"-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                             "/CN=127.0.0.1"})
        && run({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                d + "ca.key", "-CAcreateserial", "-out", d + "server.pem", "-days", "2",
                "-extfile", d + "server.ext"})
        && run(QStringList{"req", "-x509"} + ecKey
               + QStringList{"-keyout", d + "other.key", "-out", d + "other.pem", "-days", "2",
                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!m_ready)
        return;
    ca = QSslCertificate(readStandInFile(d + "ca.pem"));
    server = QSslCertificate(readStandInFile(d + "server.pem"));
    serverKey = QSslKey(readStandInFile(d + "server.key"), QSsl::Ec);
    untrusted = QSslCertificate(readStandInFile(d + "other.pem"));
    untrustedKey = QSslKey(readStandInFile(d + "other.key"), QSsl::Ec);
    m_ready = !ca.isNull() && !server.isNull() && !serverKey.isNull() && !untrusted.isNull()
        && !untrustedKey.isNull();
    if (!m_ready)
        m_error = QStringLiteral("the made certificates could not be read");
}

bool TestCertificates::run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(kEventPatienceMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

HttpsStandIn::HttpsStandIn(const QSslCertificate &certificate, const QSslKey &key, QObject *parent)
    : QObject(parent), m_server(new QSslServer(this))
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsStandIn::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpsStandIn::~HttpsStandIn() = default;

bool HttpsStandIn::isListening() const
{
    return m_server->isListening();
}

QUrl HttpsStandIn::origin() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server->serverPort()));
}

void HttpsStandIn::serve(const QString &path, const QByteArray &body, int status)
{
    m_answers.insert(path, {body, status, false});
}

void HttpsStandIn::stall(const QString &path, const QByteArray &firstBytes)
{
    m_answers.insert(path, {firstBytes, 200, true});
}

void HttpsStandIn::accept()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void HttpsStandIn::read(QSslSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    m_requests << path;
    const Answer answer = m_answers.value(path, Answer{QByteArray("not found"), 404, false});
    // A stalled answer promises more than it sends.
    const qsizetype length = answer.stall ? answer.body.size() + 1000000 : answer.body.size();
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' '
                  + standInReason(answer.status) + "\r\nContent-Type: application/octet-stream"
                  + "\r\nContent-Length: " + QByteArray::number(length)
                  + "\r\nConnection: close\r\n\r\n" + answer.body);
    if (!answer.stall)
        socket->disconnectFromHost();
}
