#include "loopbackonly.h"
#include "testrunner.h"

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    keepTestsOnLoopback();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QApplication::setApplicationName(QStringLiteral("vx4-tests"));
    return TestRunner::runAll(argc, argv);
}
