#include "testrunner.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <algorithm>

namespace {
struct Entry {
    const char *name;
    TestRunner::Factory factory;
};

QList<Entry> &entries()
{
    static QList<Entry> list;
    return list;
}
}

bool TestRunner::add(const char *name, Factory factory)
{
    entries().append({name, std::move(factory)});
    return true;
}

// Runs every registered class. "-class Name" limits the run to one class;
// any other argument goes to QtTest unchanged (e.g. a test function name).
int TestRunner::runAll(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString only;
    const qsizetype classFlag = args.indexOf(QStringLiteral("-class"));
    if (classFlag > 0 && classFlag + 1 < args.size()) {
        only = args.at(classFlag + 1);
        args.remove(classFlag, 2);
    }
    // Each function says when it starts, so a program stopped at its time
    // limit shows the function it was in (scripts/test.sh names it).
    const bool verbosityGiven = std::any_of(args.cbegin(), args.cend(), [](const QString &arg) {
        return arg.startsWith(QLatin1String("-v")) || arg == QLatin1String("-silent");
    });
    if (!verbosityGiven)
        args << QStringLiteral("-v1");
    int failures = 0;
    for (const Entry &entry : entries()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        std::unique_ptr<QObject> test = entry.factory();
        failures += QTest::qExec(test.get(), args);
    }
    return failures;
}
