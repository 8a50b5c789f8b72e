#include "entitymodel.h"

#include "shared/dbdamagemark.h"
#include "shared/logging.h"

EntityModel::EntityModel(QObject *parent) : QAbstractListModel(parent) {}

EntityModel::~EntityModel() = default;

void EntityModel::logFailure(const QByteArray &className, const QString &tag, const char *op,
                             const AppException &e)
{
    // A reload that keeps reading the pages of a marked file fails the same
    // way each time; the mark's line has said so.
    if (!DbDamageMark::shouldLogRepeatedFailure(e))
        return;
    logging::LineBuilder line;
    line << "[MODEL][" << tag.toUtf8().constData() << "] op=" << op
         << " status=error msg=" << e.message() << " desc=" << e.description();
    const QByteArray file = className.toLower() + ".cpp";
    // Named after the operation that failed: update, removeOldEntity, insert.
    const QByteArray opName = op;
    const QByteArray method = opName == "load"     ? QByteArray("update")
                              : opName == "remove" ? QByteArray("removeOldEntity")
                                                : QByteArray("insert");
    const QByteArray function = className + "::" + method;
    // A stop gave the work up on purpose; its owner says so where it stops.
    const int level = dynamic_cast<const StopException *>(&e) ? 2 : 3;
    logMessage(line.text(), file.constData(), function.constData(), __LINE__, level);
}
