#include "fakeappcore.h"

#include <QJSEngine>
#include <QQmlEngine>

FakeAppCore::FakeAppCore(QObject *parent)
    : QObject(parent)
{
}

void FakeAppCore::registerType()
{
    // A singleton instance is bound to the first engine that reads it; the
    // test runner makes one engine per file, so each engine gets its own.
    qmlRegisterSingletonType<FakeAppCore>("vx4App", 1, 0, "AppCore",
                                          [](QQmlEngine *, QJSEngine *) -> QObject * {
                                              return new FakeAppCore;
                                          });
}

void FakeAppCore::setResult(const QString &name, const QVariantList &values)
{
    m_results.insert(name, values);
}

void FakeAppCore::dispatch(const QString &name, const QJSValue &args, const QJSValue &callback)
{
    Q_UNUSED(args)
    m_dispatched.append(name);
    if (!callback.isCallable())
        return;
    QJSEngine *engine = qjsEngine(this);
    QJSValueList values;
    for (const QVariant &value : m_results.value(name))
        values.append(engine ? engine->toScriptValue(value) : QJSValue());
    QJSValue(callback).call(values);
}
