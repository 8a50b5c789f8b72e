#pragma once

#include "shared/exceptions.h"

#include <QJsonObject>
#include <QNetworkReply>

// A transport failure of a server request: a QNetworkReply error, or one of
// the API client's local codes for a reply it cannot read.
class NetworkException : public AppException
{
public:
    // The reply came with a Content-Encoding other than gzip.
    static constexpr int UnsupportedEncoding = 5001;
    // The reply body is not valid JSON (or could not be inflated).
    static constexpr int InvalidJson = 5002;
    // The reply grew beyond the client's limit while it downloaded or
    // inflated; it was abandoned.
    static constexpr int ReplyTooLarge = 5003;

    NetworkException(QNetworkReply::NetworkError error, int httpStatus, const QJsonObject &body);
    NetworkException(int error, int httpStatus, const QJsonObject &body);

    void raise() const override { throw *this; }
    NetworkException *clone() const override { return new NetworkException(*this); }
    QString message() const override;
    QString description() const override;

    // Passing network trouble, worth trying again later.
    bool isTransientError() const;

    int error() const { return m_error; }
    int httpStatus() const { return m_httpStatus; }
    QJsonObject body() const { return m_body; }

private:
    int m_error;
    int m_httpStatus;
    QJsonObject m_body;
};
