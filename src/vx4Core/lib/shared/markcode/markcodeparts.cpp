#include "markcodeparts.h"

#include "entities/kktpaymentobject.h"

namespace {
const QByteArray MARKCODE_GS_ESCAPE = QByteArrayLiteral("\\u001d");
constexpr int MARKCODE_GTIN_SIZE = 14;
constexpr int MARKCODE_IDENTIFICATION_SIZE = 21;

bool markCodeAllDigits(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray markCodeWithoutLeadingZeros(const QByteArray &gtin)
{
    qsizetype start = 0;
    while (start + 1 < gtin.size() && gtin.at(start) == '0')
        ++start;
    return gtin.mid(start);
}

// The 5-byte item number of a weight label; empty for a short GTIN.
QByteArray markCodeItemNumber(const QByteArray &gtin)
{
    return gtin.size() >= 7 ? gtin.mid(2, 5) : QByteArray();
}

int markCodeBase80Digit(char c)
{
    static const QByteArray alphabet = QByteArrayLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"%&'*+-./_,:;=<>?");
    return int(alphabet.indexOf(c));
}
}

MarkCodeParts MarkCodeParts::parse(const QByteArray &code)
{
    MarkCodeParts parts;
    parts.m_raw = code.trimmed();
    const QByteArray body =
        parts.m_raw.startsWith(GS) ? parts.m_raw.mid(1) : parts.m_raw;

    if (body.startsWith("01") && body.size() >= 2 + MARKCODE_GTIN_SIZE
        && markCodeAllDigits(body.mid(2, MARKCODE_GTIN_SIZE))) {
        parts.m_gtin = body.mid(2, MARKCODE_GTIN_SIZE);
        const QByteArray rest = body.mid(2 + MARKCODE_GTIN_SIZE);
        if (rest.startsWith("21")) {
            const qsizetype gs = rest.indexOf(GS);
            const qsizetype end = gs < 0 ? rest.size() : gs;
            parts.m_serial = rest.mid(2, end - 2);
            if (gs >= 0)
                parts.m_tail = rest.mid(gs + 1);
        }
    } else if (parts.m_raw.size() > MARKCODE_GTIN_SIZE) {
        parts.m_gtin = parts.m_raw.left(MARKCODE_GTIN_SIZE);
        parts.m_serial = parts.m_raw.mid(MARKCODE_GTIN_SIZE);
    } else {
        parts.m_gtin = parts.m_raw;
    }
    parts.m_barcode = markCodeWithoutLeadingZeros(parts.m_gtin);
    return parts;
}

bool MarkCodeParts::sameCode(const MarkCodeParts &parts, const QByteArray &other)
{
    const MarkCodeParts theirs = parse(other);
    const bool oursWeight = isWeightPrefix(parts.m_raw);
    const bool theirsWeight = isWeightPrefix(theirs.m_raw);
    if (oursWeight && theirsWeight)
        return markCodeItemNumber(parts.m_gtin) == markCodeItemNumber(theirs.m_gtin);
    if (!oursWeight && !theirsWeight)
        return parts.m_barcode == theirs.m_barcode;
    return false;
}

double MarkCodeParts::weightFromTail(const QByteArray &code)
{
    QByteArray copy = code;
    const qsizetype cr = copy.indexOf('\r');
    if (cr >= 0)
        copy.remove(cr, 1);
    if (copy.size() < 6)
        return 0.0;
    QByteArray grams = copy.right(6);
    grams.chop(1); // the label's check digit
    if (grams.startsWith('0'))
        grams.remove(0, 1);
    return grams.toDouble() / 1000.0; // not a number: 0
}

bool MarkCodeParts::isWeightPrefix(const QByteArray &code)
{
    return !code.isEmpty() && code.at(0) == '2';
}

QByteArray MarkCodeParts::toBase64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

QByteArray MarkCodeParts::escapeGs(const QByteArray &code)
{
    QByteArray escaped = code;
    return escaped.replace(GS, MARKCODE_GS_ESCAPE);
}

bool MarkCodeParts::hasGroupSeparator(const QByteArray &code)
{
    return code.contains(MARKCODE_GS_ESCAPE) || code.contains(GS);
}

QByteArray MarkCodeParts::identificationCode(const QByteArray &code)
{
    const qsizetype gs = code.indexOf(GS);
    if (gs >= 0)
        return code.left(gs);
    if (code.size() > MARKCODE_IDENTIFICATION_SIZE)
        return code.left(MARKCODE_IDENTIFICATION_SIZE);
    return {};
}

int MarkCodeParts::base80Value(const QByteArray &code)
{
    if (code.size() < MARKCODE_IDENTIFICATION_SIZE + 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 80 + markCodeBase80Digit(code.at(MARKCODE_IDENTIFICATION_SIZE + i));
    return value;
}

bool isMarkedSystemCode(int systemCode)
{
    return systemCode == 31 || systemCode == 33;
}

bool isMarkedSystemCode(const KktPaymentObject &paymentObject)
{
    return isMarkedSystemCode(paymentObject.system_code);
}
