#pragma once

#include "shared/logging.h"

#include <QDebug>
#include <QString>

// Logs a line outside the key=value grammar: the pieces of `expr` written
// by the debug stream with its own blank after each, strings quoted.
#define VX_SPACED_LOG(level, expr)                                                                 \
    do {                                                                                           \
        static const QByteArray vx_log_function = logging::normaliseFunction(Q_FUNC_INFO);         \
        QString vx_log_text;                                                                       \
        QDebug(&vx_log_text) << expr;                                                              \
        logMessage(vx_log_text.trimmed(), logging::baseName(__FILE__),                             \
                   vx_log_function.constData(), __LINE__, (level));                                \
    } while (false)
