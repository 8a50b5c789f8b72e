#pragma once

#include <QList>
#include <QString>
#include <functional>

// The figures of the benchmarks (ctest label "bench"): medians, one
// "BENCH " line per figure next to its reference, and waiting without a
// polling interval.
namespace BenchFigures {
double median(QList<double> values);
// "median <m> <unit> (<lo> to <hi> <unit> over <n> runs)": a figure that
// swings from run to run, printed with its spread.
QString spread(const QList<double> &values, const QString &unit);
// One line on standard output, prefixed so scripts/bench.sh can pick it out.
void print(const QString &line);
// "<value> <unit> (reference <ref> <unit>, ratio x.xx, target <text>)"
QString compare(double value, double reference, const QString &unit, const QString &target);
// Handles events as they come (no polling interval to blur a figure) until
// `done` holds; false after `timeoutMs`.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);
}
