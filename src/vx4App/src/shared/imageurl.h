#pragma once

#include <QString>

// An image address taken from data (the logo, promo images) as the window may
// load it: http, https or a built-in qrc: picture. Anything else (local
// files, other schemes) gives the empty text, which shows no picture.
QString safeImageUrl(const QString &address);
