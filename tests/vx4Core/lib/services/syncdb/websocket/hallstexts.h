#pragma once

#include <QByteArray>
#include <QString>

// A message whose payload holds `count` dense halls (a table a terminal
// takes only from its server: a sync of them is parsed and not stored, so
// the tests measure what is sent, not a million rows stored), between
// `head` and `tail`.
inline QByteArray hallsText(const QByteArray &head, int count, const QByteArray &tail)
{
    QByteArray text = head + R"("hall":[)";
    text.reserve(qsizetype(count) * 64 + 200);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += R"({"uuid":"5d1e0000-0000-4000-8000-)" + QByteArray::number(i).rightJustified(12, '0')
            + R"(","updated_at":1})";
    }
    return text + ']' + tail;
}

inline QByteArray hallsSync(const QString &from, const QString &requestId, int count)
{
    return hallsText(R"({"cmd":"sync","from":")" + from.toUtf8() + R"(","payload":{"data":{)", count,
                     R"(}},"request_id":")" + requestId.toUtf8() + R"(","type":"request"})");
}

// An answer of `from` to `to` carrying `count` halls.
inline QByteArray hallsAnswer(const QString &from, const QString &to, const QString &requestId, int count)
{
    return hallsText(R"({"cmd":"initDB","from":")" + from.toUtf8() + R"(","payload":{)", count,
                     R"(},"request_id":")" + requestId.toUtf8() + R"(","status":"ok","to":")" + to.toUtf8()
                         + R"(","type":"response"})");
}
