#include "websockettextframe.h"

#include <QAbstractSocket>

void WebSocketTextFrame::write(QAbstractSocket *transport, const QByteArray &utf8)
{
    constexpr char FinalTextFrame = char(0x81);
    const quint64 length = quint64(utf8.size());
    QByteArray header;
    header.append(FinalTextFrame);
    if (length < 126) {
        header.append(char(length));
    } else if (length <= 0xffff) {
        header.append(char(126));
        for (int shift = 8; shift >= 0; shift -= 8)
            header.append(char((length >> shift) & 0xff));
    } else {
        header.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((length >> shift) & 0xff));
    }
    transport->write(header);
    transport->write(utf8); // a large array joins the write buffer without a copy
}
