#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QVariantList>

// Stands in for the application's `AppCore` singleton in QML tests and
// previews: dispatch answers from a table of canned results instead of
// running flows, and every call is recorded.
class FakeAppCore : public QObject {
    Q_OBJECT
public:
    explicit FakeAppCore(QObject *parent = nullptr);

    // Registers the type `AppCore` of the module `vx4App` 1.0; every engine
    // gets its own instance.
    static void registerType();

    // The result values a dispatch of `name` hands to its callback; an
    // unlisted name answers with no values (success).
    Q_INVOKABLE void setResult(const QString &name, const QVariantList &values);
    Q_INVOKABLE void dispatch(const QString &name, const QJSValue &args = QJSValue(),
                              const QJSValue &callback = QJSValue());
    // Names dispatched so far, oldest first.
    Q_INVOKABLE QStringList dispatched() const { return m_dispatched; }

signals:
    void error(const QString &title, const QString &message);

private:
    QHash<QString, QVariantList> m_results;
    QStringList m_dispatched;
};
