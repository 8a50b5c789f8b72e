#include "benchfigures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>

double BenchFigures::median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString BenchFigures::spread(const QList<double> &values, const QString &unit)
{
    if (values.isEmpty())
        return QStringLiteral("no runs");
    const auto [lowest, highest] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("median %1 %2 (%3 to %4 %2 over %5 runs)")
        .arg(median(values), 0, 'f', 0)
        .arg(unit)
        .arg(*lowest, 0, 'f', 0)
        .arg(*highest, 0, 'f', 0)
        .arg(values.size());
}

void BenchFigures::print(const QString &line)
{
    QTextStream out(stdout);
    out << "BENCH " << line << Qt::endl;
}

QString BenchFigures::compare(double value, double reference, const QString &unit,
                              const QString &target)
{
    return QStringLiteral("%1 %2 (reference %3 %2, ratio %4; target %5)")
        .arg(value, 0, 'f', 2)
        .arg(unit)
        .arg(reference, 0, 'f', 2)
        .arg(reference > 0 ? value / reference : 0.0, 0, 'f', 2)
        .arg(target);
}

bool BenchFigures::spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // only to look at the deadline now and then
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
