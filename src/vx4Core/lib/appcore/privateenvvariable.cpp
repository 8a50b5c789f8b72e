#include "privateenvvariable.h"

#include <QThread>

PrivateEnvVariable::PrivateEnvVariable(QObject *parent) : QObject(parent) {}

void PrivateEnvVariable::onOwnThread(std::function<void()> apply)
{
    if (thread() == QThread::currentThread()) {
        apply();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
}
