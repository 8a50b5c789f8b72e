#pragma once

#include <QByteArray>

// In-memory gzip streams (RFC 1952) over zlib. Both report failure by an
// empty result and never throw.

// The data as one gzip stream at `level` (zlib's scale: -1 default, 0 to 9).
// An empty input still gives a complete 20-byte stream.
QByteArray gzipCompress(const QByteArray &data, int level);

// The content of the first gzip member of `data`. Empty when the input is
// four bytes or shorter, not gzip (zlib-wrapped and raw streams included),
// corrupt, or cut before its trailer. With `maxOutput` > 0 an output that
// would grow beyond it is refused (empty, and `*exceeded` set when given):
// a small body from the network must not inflate into all of memory.
QByteArray gzipDecompress(const QByteArray &data, qint64 maxOutput = 0, bool *exceeded = nullptr);

// True when `data` begins with the gzip magic bytes 1f 8b.
bool startsWithGzipMagic(const QByteArray &data);
