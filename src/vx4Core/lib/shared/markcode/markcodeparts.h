#pragma once

#include <QByteArray>

class KktPaymentObject;

// A scanned code split into its parts: a marking code (GS1 identifiers "01"
// GTIN, "21" serial, further elements after a group separator) or a plain or
// in-store weight barcode. A code that does not fit the identifier pattern is
// never refused: it is split by position instead.
class MarkCodeParts
{
public:
    static constexpr char GS = 0x1d;

    static MarkCodeParts parse(const QByteArray &code);
    // Weight labels (first byte "2") match by their 5-digit item number,
    // other codes by their barcode part; a weight label never matches
    // another kind of code.
    static bool sameCode(const MarkCodeParts &parts, const QByteArray &other);
    // The weight in kilograms of an in-store weight label: the five digits
    // before its check digit are grams. 0 for a code shorter than 6 bytes.
    static double weightFromTail(const QByteArray &code);
    static bool isWeightPrefix(const QByteArray &code);
    // Standard base64 with padding: the form a receipt item's markcode holds.
    static QByteArray toBase64(const QByteArray &bytes);

    // Every GS byte written as its JSON escape "\u001d".
    static QByteArray escapeGs(const QByteArray &code);
    static bool hasGroupSeparator(const QByteArray &code);
    // The GTIN and serial part: the bytes before the first GS, or the first
    // 21 bytes of a longer code without one; empty otherwise.
    static QByteArray identificationCode(const QByteArray &code);
    // Bytes 21 to 24 read as a base-80 number (-1 for a byte outside the
    // alphabet); -1 for a code shorter than 25 bytes.
    static int base80Value(const QByteArray &code);

    QByteArray raw() const { return m_raw; }
    QByteArray gtin() const { return m_gtin; }
    QByteArray barcode() const { return m_barcode; }
    QByteArray serial() const { return m_serial; }
    QByteArray tail() const { return m_tail; }
    bool hasSerial() const { return !m_serial.isEmpty(); }
    QByteArray escapedRaw() const { return escapeGs(m_raw); }

private:
    QByteArray m_raw;     // trimmed; a leading GS stays
    QByteArray m_gtin;
    QByteArray m_barcode; // the GTIN without leading zeros, at least one byte
    QByteArray m_serial;
    QByteArray m_tail;    // after the GS that ends the serial
};

// Payment-object kinds of marked goods that carry a marking code.
bool isMarkedSystemCode(int systemCode);
bool isMarkedSystemCode(const KktPaymentObject &paymentObject);
