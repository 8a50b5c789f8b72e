#include "servicemenucode.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace ServiceMenuCode {

QString forDate(const QByteArray &secret, QDate date)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(
        date.toString(Qt::ISODate).toLatin1(), secret, QCryptographicHash::Sha256);
    // Dynamic truncation as in one-time passwords: four bytes chosen by the
    // last nibble, sign bit dropped.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    const quint32 bits = (quint32(quint8(mac.at(offset))) & 0x7f) << 24
                         | quint32(quint8(mac.at(offset + 1))) << 16
                         | quint32(quint8(mac.at(offset + 2))) << 8
                         | quint32(quint8(mac.at(offset + 3)));
    return QStringLiteral("%1").arg(bits % 10000, 4, 10, QLatin1Char('0'));
}

QByteArray secretFromHex(QStringView hex)
{
    static const QRegularExpression pairs(QStringLiteral("\\A(?:[0-9A-Fa-f]{2})+\\z"));
    const QString text = hex.trimmed().toString();
    if (!pairs.match(text).hasMatch())
        return {};
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace ServiceMenuCode
