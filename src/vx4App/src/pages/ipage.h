#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppEnv;

// The controller behind one page of the window. The QML page calls enabled()
// when it becomes the current page and disabled() when it stops being so.
class IPage : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit IPage(AppEnv *env, QObject *parent = nullptr) : QObject(parent), env(env) {}

public Q_SLOTS:
    virtual void enabled() = 0;
    virtual void disabled() = 0;

protected:
    AppEnv *const env; // not owned
};
