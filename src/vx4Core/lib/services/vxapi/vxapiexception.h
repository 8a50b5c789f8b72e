#pragma once

#include "services/vxapi/networkexception.h"

// The server answered with an error. The message always comes from the
// client's own tables (chosen by the server's business "code" or the HTTP
// status); the server's "message" becomes the description.
class VXAPIException : public NetworkException
{
public:
    VXAPIException(QNetworkReply::NetworkError error, QJsonObject body, int httpStatus);

    void raise() const override { throw *this; }
    VXAPIException *clone() const override { return new VXAPIException(*this); }
    QString message() const override;
    QString description() const override;

    // The server's "code": 500 for an explicit null, 0 when missing or not
    // an integer.
    int code() const;
    // "code" is a number above 1000.
    bool hasBusinessCode() const;
    // The server refused the request: a business code, or 401, 403 or 422.
    bool isRejected() const;
    // The server no longer lets this terminal in (the point or the terminal
    // is switched off, or the status says so).
    bool isAccessRejected() const;

    QJsonObject serverError() const { return m_serverError; }

private:
    QJsonObject m_serverError;
};
