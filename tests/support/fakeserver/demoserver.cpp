// The stand-in server for a demonstration on one machine: a point with an
// open shift whose orders move through the kitchen every few seconds.
//
//     vx4DemoServer [--port-file FILE] [--period MS] [--step MS]
//
// It listens on 127.0.0.1 at a free port, prints it and writes it to FILE.
// The display reaches it as an HTTP proxy:
//     http_proxy=http://127.0.0.1:PORT vx4App --use-http --host vx.test
// and signs in with any domain ("demo"): the first sign-in sends the
// registration request, which the point approves at once, and the second
// signs in. Stops on Ctrl+C or SIGTERM.

#include "fakepoint.h"
#include "fakeserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// The kitchen's rhythm: a new order, its items ready, the order packaged,
// and now and then the oldest ready order handed out.
class Kitchen
{
public:
    explicit Kitchen(FakePoint *point) : m_point(point) {}

    void seed()
    {
        for (int i = 0; i < 5; ++i)
            addOrder();
        for (int i = 0; i < 3; ++i) {
            itemsReady();
            package();
        }
        itemsReady();
        addOrder(false); // taken but not yet started in the kitchen
    }

    QString step()
    {
        switch (m_tick++ % 5) {
        case 0:
            return addOrder();
        case 1:
            return startWaiting();
        case 2:
            return itemsReady();
        case 3:
            return package();
        default:
            return give();
        }
    }

private:
    QString addOrder(bool inWork = true)
    {
        const int number = m_next++;
        const QString order = m_point->addOrder(number, 1 + number % 3, inWork);
        m_numbers.insert(order, number);
        (inWork ? m_cooking : m_waiting).append(order);
        return QStringLiteral("order %1 taken").arg(number);
    }

    QString startWaiting()
    {
        if (m_waiting.isEmpty())
            return addOrder(false);
        const QString order = m_waiting.takeFirst();
        m_point->putItemsInWork(order);
        m_cooking.append(order);
        return QStringLiteral("order %1 in work").arg(m_numbers.value(order));
    }

    QString itemsReady()
    {
        for (const QString &order : std::as_const(m_cooking)) {
            if (!m_readyItems.contains(order)) {
                m_point->markItemsReady(order);
                m_readyItems.insert(order);
                return QStringLiteral("order %1 cooked").arg(m_numbers.value(order));
            }
        }
        return addOrder();
    }

    QString package()
    {
        for (qsizetype i = 0; i < m_cooking.size(); ++i) {
            if (m_readyItems.contains(m_cooking.at(i))) {
                const QString order = m_cooking.takeAt(i);
                m_point->setOrderStatus(order, QStringLiteral("packaged"));
                m_ready.append(order);
                return QStringLiteral("order %1 ready").arg(m_numbers.value(order));
            }
        }
        return itemsReady();
    }

    QString give()
    {
        if (m_ready.size() < 3)
            return addOrder(false);
        const QString order = m_ready.takeFirst();
        m_point->setOrderStatus(order, QStringLiteral("given"));
        return QStringLiteral("order %1 given").arg(m_numbers.value(order));
    }

    FakePoint *m_point;
    QHash<QString, int> m_numbers;
    QStringList m_waiting;
    QStringList m_cooking;
    QSet<QString> m_readyItems;
    QStringList m_ready;
    int m_next = 101;
    int m_tick = 0;
};
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port to <file>."),
                                      QStringLiteral("file"));
    const QCommandLineOption period(QStringLiteral("period"),
                                    QStringLiteral("Synchronisation period in ms."),
                                    QStringLiteral("ms"), QStringLiteral("2000"));
    const QCommandLineOption step(QStringLiteral("step"),
                                  QStringLiteral("Time between two kitchen events in ms."),
                                  QStringLiteral("ms"), QStringLiteral("3000"));
    parser.addOptions({portFile, period, step});
    parser.process(app);

    FakeServer server;
    server.setApproveRegistrations(true);
    FakePoint point(&server);
    point.setSyncPeriod(qMax(200, parser.value(period).toInt()));
    point.openShift();
    Kitchen kitchen(&point);
    kitchen.seed();

    QTextStream out(stdout);
    out << "vx4DemoServer: listening on 127.0.0.1:" << server.port() << Qt::endl;
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out << "vx4DemoServer: cannot write " << file.fileName() << Qt::endl;
            return 1;
        }
        file.write(QByteArray::number(server.port()) + '\n');
    }

    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &app,
                     [&] { out << "vx4DemoServer: " << kitchen.step() << Qt::endl; });
    ticker.start(qMax(200, parser.value(step).toInt()));

    // Ctrl+C and SIGTERM end the event loop, so the server closes cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
