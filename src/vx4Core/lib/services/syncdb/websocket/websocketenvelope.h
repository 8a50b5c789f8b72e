#pragma once

#include <QByteArray>
#include <QString>

class WebSocketTextParts;

// What routing needs of one received message, read without building it:
// the top-level strings "type", "cmd", "from", "to", "device", "request_id"
// and "status", where the "payload" value lies in the text, and how many
// objects and values the whole text holds. A parsed message costs far more
// than its text when its rows are small and many (a row of a uuid and a time
// is about 60 bytes of text and 600 bytes once parsed and grouped for
// storing); the counts tell what admitting it will cost before anything is
// built. The read checks the text's structure (one object at the top,
// strings closed, brackets balanced), not every literal: a text that passes
// and still fails the full parse is dropped then.
struct WebSocketEnvelope
{
    bool valid = false;
    QString type;
    QString cmd;
    QString from;
    QString to;
    QString device; // the handheld a passed-on sync comes from; empty when none
    QString requestId;
    QString status;
    qsizetype payloadFrom = -1; // byte offset of the "payload" value; -1 when none
    qsizetype payloadLength = 0;
    qint64 objects = 0; // objects and arrays
    qint64 values = 0;  // members and array elements
    qsizetype bytes = 0; // the UTF-8 text's size

    static WebSocketEnvelope read(const QByteArray &utf8);

    // What the message costs parsed and applied: the text while it is
    // parsed, each object and value built, and each row grouped for storing.
    quint64 parsedCost() const;
    // The most a text of `bytes` costs parsed and applied when it carries the
    // densest rows a sync does (a uuid and a time each, about 11 times
    // their text): what a message that was not read yet is taken to cost.
    static quint64 mostCost(quint64 bytes);
    // Appends the "payload" value as it stands in `utf8`, sharing its
    // bytes; "{}" when there is none.
    void appendPayloadTo(WebSocketTextParts &text, const QByteArray &utf8) const;
};
