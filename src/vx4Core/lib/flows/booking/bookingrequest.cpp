#include "bookingrequest.h"

#include "flows/flowresult.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

QFuture<QList<QJSValue>> BookingRequest::run(AppEnv *env, FlowSite site, const char *tag,
                                             std::function<void()> send, FlowFrame::Body write)
{
    return QtConcurrent::run(
        QThreadPool::globalInstance(),
        [env, site = std::move(site), tag, send = std::move(send), write = std::move(write)] {
            try {
                send();
            } catch (const AppException &e) {
                logging::LineBuilder line;
                line << tag << " status=error msg=" << e.message() << " desc=" << e.description();
                logMessage(line.text(), site.file, site.function.constData(), site.line,
                           site.level);
                return FlowResult::failure(e.message(), e.description()).values();
            }
            return FlowFrame::execute(env, site, tag, write);
        });
}
