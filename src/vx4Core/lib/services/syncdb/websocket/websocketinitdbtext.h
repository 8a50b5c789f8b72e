#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// Writes the answer to an initDB request as text, row by row while the
// tables are read: the very bytes of the answer built as one object and
// written out compactly, without that object ever being held. Parsed, rows
// of many short columns cost several times their text (110,000 orders:
// 340 MiB of objects for 64 MiB of text), and a whole table was held so,
// then written out beside it. Runs on the calling thread, on its connection
// to the point database.
class WebSocketInitDbText
{
public:
    // Asked for `bytes` more whenever the text is about to outgrow what it
    // was given; false when there is no more room, and the writing stops.
    using Room = std::function<bool(quint64 bytes)>;
    static constexpr quint64 RoomStep = 8 * 1024 * 1024;

    struct Result
    {
        enum Outcome { Written, Failed, NoRoom };
        Outcome outcome = Written;
        QByteArray text;
        QString failedTable; // Failed: the table whose statement failed
        QString error;       // Failed: the database's error text
    };

    // `tables`: the name asked and the served table (empty when not served)
    // of each one asked, in the order asked; `envelope`: the answer without
    // "payload". Without `room` the text grows unasked. A failure while the
    // rows are stepped through leaves as the exception the step threw.
    static Result write(const QList<QPair<QString, QString>> &tables, const QJsonObject &envelope,
                        const Room &room = {});
};
