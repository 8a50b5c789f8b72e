#include "fakeappcore.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

void FakeSyncService::finishSync()
{
    emit syncFinished();
    if (m_waitingFirstSync) {
        m_waitingFirstSync = false;
        emit waitingFirstSyncChanged();
    }
}

int FakeOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FakeOrderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QByteArray name = roleNames().value(role);
    return name.isEmpty() ? QVariant() : m_rows.at(index.row()).value(QString::fromLatin1(name));
}

QHash<int, QByteArray> FakeOrderModel::roleNames() const
{
    return {{NumberRole, "number"}, {AllItemsRole, "allItems"}, {ReadyItemsRole, "readyItems"}};
}

void FakeOrderModel::append(const QVariantMap &row)
{
    insert(int(m_rows.size()), row);
}

void FakeOrderModel::insert(int at, const QVariantMap &row)
{
    at = qBound(0, at, int(m_rows.size()));
    beginInsertRows({}, at, at);
    m_rows.insert(at, row);
    endInsertRows();
    emit countChanged();
}

void FakeOrderModel::set(int at, const QVariantMap &row)
{
    if (at < 0 || at >= m_rows.size())
        return;
    m_rows[at] = row;
    emit dataChanged(index(at), index(at));
}

void FakeOrderModel::remove(int at)
{
    if (at < 0 || at >= m_rows.size())
        return;
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    endRemoveRows();
    emit countChanged();
}

void FakeOrderModel::reset(const QVariantList &rows)
{
    beginResetModel();
    m_rows.clear();
    for (const QVariant &row : rows)
        m_rows.append(row.toMap());
    endResetModel();
    emit countChanged();
}

void FakePromoModel::setActive(bool active)
{
    m_active = active;
    emit activeChanged();
}

FakeOrdersPage::FakeOrdersPage(QObject *parent)
    : QObject(parent)
{
}

void FakeOrdersPage::enabled()
{
    ++m_enabledCount;
    m_promo.setActive(true);
    emit activationChanged();
}

void FakeOrdersPage::disabled()
{
    ++m_disabledCount;
    m_promo.setActive(false);
    emit activationChanged();
}

void FakeUiSettingsModel::load(const QVariantMap &json)
{
    m_loaded = json;
    emit loadedChanged();
}

FakeSettingsPage::FakeSettingsPage(QObject *parent)
    : QObject(parent)
{
    m_uiJson = {{QStringLiteral("isFullscreen"), false},
                {QStringLiteral("useVirtualKeyboard"), true},
                {QStringLiteral("screenName"), QString()}};
    m_model.load(m_uiJson);
}

void FakeSettingsPage::store(const QVariantMap &json)
{
    m_uiJson = json;
    m_model.load(json);
    emit uiJsonChanged();
}

void FakeSettingsPage::saveUiSettings(const QJSValue &callback)
{
    ++m_saveCount;
    emit saveCountChanged();
    QJSValue cb(callback);
    if (!m_saveError.isEmpty()) {
        if (cb.isCallable())
            cb.call({QJSValue(m_saveError)});
        return;
    }
    QVariantMap saved;
    for (const char *key : {"isFullscreen", "useVirtualKeyboard", "screenName"}) {
        const QString name = QString::fromLatin1(key);
        saved.insert(name, m_model.property("loaded").toMap().value(name, m_uiJson.value(name)));
    }
    m_uiJson = saved;
    emit uiJsonChanged();
    if (cb.isCallable())
        cb.call();
}

FakeAppCore::FakeAppCore(QObject *parent)
    : QObject(parent)
{
}

void FakeAppCore::registerType()
{
    // A singleton instance is bound to the first engine that reads it; the
    // test runner makes one engine per file, so each engine gets its own.
    // The module itself registers the real AppCore as 1.0; as 1.1 the fake is
    // what an import of `vx4App` without a version (every document's) finds.
    qmlRegisterSingletonType<FakeAppCore>("vx4App", 1, 1, "AppCore",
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
    m_dispatched.append(name);
    m_dispatchedArgs.append(args.toVariant());
    if (m_holdResults) {
        m_pending.append({name, callback});
        return;
    }
    // The real flow runs on a worker and answers through the event loop.
    QPointer<FakeAppCore> self(this);
    const QVariantList values = m_results.value(name);
    QTimer::singleShot(0, this, [self, callback, values] {
        if (self)
            self->answer(callback, values);
    });
}

void FakeAppCore::release(const QVariantList &values)
{
    if (m_pending.isEmpty())
        return;
    const Pending next = m_pending.takeFirst();
    answer(next.callback, values.isEmpty() ? m_results.value(next.name) : values);
}

void FakeAppCore::answer(const QJSValue &callback, const QVariantList &values)
{
    if (!callback.isCallable())
        return;
    QJSEngine *engine = qjsEngine(this);
    QJSValueList arguments;
    for (const QVariant &value : values)
        arguments.append(engine ? engine->toScriptValue(value) : QJSValue());
    QJSValue(callback).call(arguments);
}
