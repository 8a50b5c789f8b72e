#pragma once

#include <QThread>
#include <memory>

// Runs `work` on a thread of its own (never the GUI thread, never the pool)
// and waits for its value. Waiting on a pool future that has not started
// could run the task on the waiting thread instead.
template<typename F>
auto onWorker(F work)
{
    decltype(work()) value;
    std::unique_ptr<QThread> thread(QThread::create([&] { value = work(); }));
    thread->start();
    thread->wait();
    return value;
}
