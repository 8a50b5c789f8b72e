#include "shared/compression/zipwriter.h"

#include <QFile>
#include <QtEndian>
#include <limits>
#include <zlib.h>

namespace {
constexpr quint32 localHeaderSignature = 0x04034B50;
constexpr quint32 centralHeaderSignature = 0x02014B50;
constexpr quint32 endRecordSignature = 0x06054B50;
constexpr quint16 zipVersion = 20;
constexpr quint16 utf8NameFlag = 0x0800;
constexpr quint16 methodStored = 0;
constexpr quint16 methodDeflated = 8;
constexpr qint64 max32 = std::numeric_limits<quint32>::max();
constexpr int maxEntries = std::numeric_limits<quint16>::max();

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

struct Entry {
    QByteArray name;
    quint16 method = methodStored;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
};

// The fields that the local and the central header share, from "version
// needed" to the name length.
void putCommonFields(QByteArray &out, const Entry &entry)
{
    put16(out, zipVersion);
    put16(out, utf8NameFlag);
    put16(out, entry.method);
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, quint16(entry.name.size()));
}
}

QByteArray deflateRaw(const QByteArray &data)
{
    if (data.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return {};
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    QByteArray result;
    char buffer[16384];
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            return {};
        }
        result.append(buffer, int(sizeof buffer - stream.avail_out));
    } while (status != Z_STREAM_END);
    deflateEnd(&stream);
    return result;
}

quint16 dosTime(const QDateTime &time)
{
    const QTime t = time.toLocalTime().time();
    return quint16(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
}

quint16 dosDate(const QDateTime &time)
{
    const QDate d = time.toLocalTime().date();
    const int years = qMax(d.year(), 1980) - 1980;
    return quint16((years * 512 + d.month() * 32 + d.day()) & 0xFFFF);
}

QByteArray writeZip(const QList<QFileInfo> &files, qint64 maxTotalBytes)
{
    QByteArray archive;
    QByteArray central;
    int count = 0;
    qint64 total = 0;

    for (const QFileInfo &info : files) {
        if (count == maxEntries)
            break; // the end record counts entries in 16 bits
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        file.close();
        if (maxTotalBytes > 0 && total + content.size() > maxTotalBytes)
            continue;
        if (content.size() >= max32)
            continue;
        const QByteArray deflated = deflateRaw(content);
        if (deflated.isEmpty() && !content.isEmpty())
            continue;

        Entry entry;
        entry.name = info.fileName().toUtf8();
        const bool useDeflated = deflated.size() < content.size();
        const QByteArray &data = useDeflated ? deflated : content;
        entry.method = useDeflated ? methodDeflated : methodStored;
        entry.size = quint32(content.size());
        entry.compressedSize = quint32(data.size());
        entry.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()),
                                  uInt(content.size())));
        const QDateTime modified = info.lastModified();
        entry.time = dosTime(modified);
        entry.date = dosDate(modified);

        const qint64 offset = archive.size();
        if (offset + 30 + entry.name.size() + data.size() >= max32)
            continue; // the offsets of the format are 32-bit
        total += content.size();

        put32(archive, localHeaderSignature);
        putCommonFields(archive, entry);
        put16(archive, 0); // extra field length
        archive.append(entry.name);
        archive.append(data);

        put32(central, centralHeaderSignature);
        put16(central, zipVersion); // made by: 2.0, host 0
        putCommonFields(central, entry);
        put16(central, 0); // extra field length
        put16(central, 0); // comment length
        put16(central, 0); // disk number start
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, quint32(offset));
        central.append(entry.name);
        ++count;
    }
    if (count == 0)
        return {};

    const quint32 centralOffset = quint32(archive.size());
    archive.append(central);
    put32(archive, endRecordSignature);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(count));
    put16(archive, quint16(count));
    put32(archive, quint32(central.size()));
    put32(archive, centralOffset);
    put16(archive, 0);
    return archive;
}
