#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

// The service menu's access code, shared by the dialog's check and the
// support program vx4ServiceCode: four digits taken from an HMAC-SHA256 of the
// date ("yyyy-MM-dd") under the secret of the point's displays.
namespace ServiceMenuCode {

QString forDate(const QByteArray &secret, QDate date);

// The secret as an installer writes it into the settings and support types it
// into the program: hex digits, two per byte. Empty when `hex` is empty or not
// such a text.
QByteArray secretFromHex(QStringView hex);

} // namespace ServiceMenuCode
