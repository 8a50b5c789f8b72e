#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QStringList>

// Lets the event loop run until the future has finished (the models finish
// their loads on the GUI thread, so a plain wait would never return).
template<typename T>
bool settle(QFuture<T> future, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return future.isFinished();
}

// The values of one role down the rows of a model.
template<typename Model>
QVariantList column(const Model &model, int role)
{
    QVariantList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role);
    return values;
}
