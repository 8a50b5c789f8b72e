#include "shared/compression/gzip.h"

#include <limits>
#include <zlib.h>

namespace {
constexpr int gzipWindowBits = 31; // 15-bit window with the gzip wrapper
constexpr int deflateChunk = 16384;
constexpr int inflateChunk = 8192;
}

QByteArray gzipCompress(const QByteArray &data, int level)
{
    if (data.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return {};
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    QByteArray result;
    char buffer[deflateChunk];
    int status = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = deflateChunk;
        status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_ERROR || status == Z_BUF_ERROR) {
            deflateEnd(&stream);
            return {};
        }
        result.append(buffer, deflateChunk - int(stream.avail_out));
    } while (status != Z_STREAM_END);
    deflateEnd(&stream);
    return result;
}

QByteArray gzipDecompress(const QByteArray &data, qint64 maxOutput, bool *exceeded)
{
    if (exceeded)
        *exceeded = false;
    if (data.size() <= 4 || data.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return {};
    z_stream stream{};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());

    QByteArray result;
    char buffer[inflateChunk];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = inflateChunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR || status == Z_DATA_ERROR || status == Z_STREAM_ERROR
            || status == Z_NEED_DICT || status == Z_BUF_ERROR) {
            inflateEnd(&stream);
            return {};
        }
        const int produced = inflateChunk - int(stream.avail_out);
        if (maxOutput > 0 && result.size() + produced > maxOutput) {
            inflateEnd(&stream);
            if (exceeded)
                *exceeded = true;
            return {};
        }
        result.append(buffer, produced);
        if (status == Z_STREAM_END) {
            inflateEnd(&stream);
            return result;
        }
        if (stream.avail_in == 0 && produced == 0) {
            inflateEnd(&stream); // input ended before the trailer
            return {};
        }
    }
}

bool startsWithGzipMagic(const QByteArray &data)
{
    return data.size() >= 2 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b;
}
