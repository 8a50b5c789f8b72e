#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Collects the QtTest classes of one test program; testmain.cpp runs them all.
namespace TestRunner {
using Factory = std::function<std::unique_ptr<QObject>()>;
bool add(const char *name, Factory factory);
int runAll(int argc, char **argv);
}

#define VX4_REGISTER_TEST(Class)                                                                   \
    static const bool vx4_registered_##Class =                                                     \
        TestRunner::add(#Class, [] { return std::unique_ptr<QObject>(new Class); });
