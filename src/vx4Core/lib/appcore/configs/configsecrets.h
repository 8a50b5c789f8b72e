#pragma once

#include <QString>

// Which parts of the `config` rows are secrets (passwords, tokens, keys of
// outside services), so that nothing that hands the configuration on to
// another device passes them along.
namespace ConfigSecrets {
// Whether a member name, or a row key, names a secret: it holds one of the
// words "password", "token" or "secret", in any letter case ("apiToken").
// The records that hold secrets today: "mqtt-config" (password),
// "remote-control-config" (apiToken, token), "lmchz-token-config" (a token
// per key) and "max-age-verification-config" (a token per legal entity).
bool isSecretName(const QString &name);
// The stored value of the row `key` with every secret member removed, at any
// depth; "{}" when the key itself names a secret, whatever the value. A value
// that is not a JSON object or array cannot be sorted into kept and secret
// parts: it becomes "{}" when the row is one of the records above, and is
// kept otherwise.
QString withoutSecrets(const QString &key, const QString &value);
}
