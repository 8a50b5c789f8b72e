#pragma once

#include <QJsonObject>
#include <QString>

// How flow arguments appear in the dispatch log lines: secret-bearing values
// (PINs, passwords, tokens, codes) are masked and the compact JSON is cut to
// 1024 bytes, so a log line never carries a credential or a whole payload.
namespace FlowArgsText {

// A copy of `args` whose secret-bearing values, at any depth, read "***".
QJsonObject redacted(const QJsonObject &args);

// True for a key that names a secret ("pin", "pin_code", "password",
// "accessToken", "secret", "code", ...).
bool isSecretKey(const QString &key);

// The redacted compact JSON, cut to its first 1024 UTF-8 bytes (a cut inside
// a character becomes a replacement character).
QString compact(const QJsonObject &args);

}
