#pragma once

#include <QString>

// Packs the fiscal-register log folder into one archive for the upload of
// the point's databases and logs.
class KktLogsArchive
{
public:
    // Writes kktLogsZipPath() from the newest files of kktLogsDir() (at most
    // 16 MiB of content) and returns its path; empty when there is nothing to
    // pack or the archive cannot be written (an earlier archive then stays).
    // Not to be run twice at once: both calls write the same file.
    static QString create();

    static constexpr qint64 maxContentBytes = 16 * 1024 * 1024;
};
