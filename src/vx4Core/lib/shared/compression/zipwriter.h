#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QList>

// A small in-memory ZIP writer (the archives go to the server, so the layout
// is a wire format): local headers with sizes and CRC up front, no data
// descriptors, extra fields, comments, encryption or ZIP64 records. Names are
// the files' own names in UTF-8 (flag bit 11).

// A complete archive of `files`, each deflated at level 9 or stored when that
// is not smaller. Unreadable files, files that would take the uncompressed
// total past `maxTotalBytes` (when > 0) and files too large for 32-bit sizes
// are left out; an empty array when no entry was written.
QByteArray writeZip(const QList<QFileInfo> &files, qint64 maxTotalBytes);

// Raw deflate (no wrapper) at level 9; empty on a zlib failure.
QByteArray deflateRaw(const QByteArray &data);

// MS-DOS packing of a local time: hour*2048 + minute*32 + second/2, and
// (year-1980)*512 + month*32 + day with years before 1980 counted as 1980.
quint16 dosTime(const QDateTime &time);
quint16 dosDate(const QDateTime &time);
