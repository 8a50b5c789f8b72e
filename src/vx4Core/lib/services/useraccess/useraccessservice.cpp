#include "services/useraccess/useraccessservice.h"

#include "appcore/appenv.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QPromise>
#include <utility>

// The one request can() holds. Settling it finishes its future or calls its
// callback; a settled request ignores every later settling.
struct AccessRequest
{
    enum Verdict { Granted = 0, Denied = 1, NeedsConfirmation = 2 };

    QString actions; // the keys joined with ", ", for the log
    QJSValue callback;
    std::unique_ptr<QPromise<void>> promise;
    QList<int> rightIds;
    bool settled = false;

    ~AccessRequest()
    {
        // Replaced or dropped while pending: the waiting caller learns it was
        // cancelled, never that it was granted.
        if (promise && !settled)
            cancel();
    }

    // Positions past the end of the access text count as granted; a refused
    // right after an 'i' still refuses.
    Verdict evaluate(const QString &access) const
    {
        Verdict verdict = Granted;
        for (int id : rightIds) {
            if (id < 0 || id >= access.size())
                continue;
            const QChar letter = access.at(id);
            if (letter == QLatin1Char('i'))
                verdict = NeedsConfirmation;
            else if (letter != QLatin1Char('a'))
                return Denied;
        }
        return verdict;
    }

    void grant()
    {
        if (settled)
            return;
        settled = true;
        if (promise)
            promise->finish();
        if (callback.isCallable())
            callback.call({QJSValue(false)});
    }

    void deny()
    {
        if (settled)
            return;
        settled = true;
        if (promise) {
            promise->setException(AppException());
            promise->finish();
        }
    }

    void cancel()
    {
        if (settled)
            return;
        settled = true;
        if (promise) {
            promise->future().cancel();
            promise->finish();
        }
    }

    QFuture<void> future() const { return promise ? promise->future() : QFuture<void>(); }
};

namespace {
// The rights of the access text by key; the ids are positions in the text.
QHash<QString, int> userAccessViewIds()
{
    QHash<QString, int> ids;
    ids.insert(QStringLiteral("view_stats_shifts"), 3);
    ids.insert(QStringLiteral("view_other_personal_shift"), 4);
    ids.insert(QStringLiteral("view_other_receipt"), 5);
    ids.insert(QStringLiteral("view_transaction"), 14);
    ids.insert(QStringLiteral("view_warehouse_reports"), 22);
    return ids;
}

QHash<QString, int> userAccessActionIds()
{
    QHash<QString, int> ids;
    ids.insert(QStringLiteral("open_shift"), 0);
    ids.insert(QStringLiteral("close_shift"), 1);
    ids.insert(QStringLiteral("open_personal_shift"), 2);
    ids.insert(QStringLiteral("remove_db"), 6);
    ids.insert(QStringLiteral("exit_from_app"), 7);
    ids.insert(QStringLiteral("create_order"), 8);
    ids.insert(QStringLiteral("edit_order"), 9);
    ids.insert(QStringLiteral("remove_order"), 10);
    ids.insert(QStringLiteral("payment_order"), 11);
    ids.insert(QStringLiteral("interaction_with_devices"), 12);
    ids.insert(QStringLiteral("order_dangerous_operation"), 15);
    ids.insert(QStringLiteral("create_transaction"), 13);
    ids.insert(QStringLiteral("return_order"), 16);
    ids.insert(QStringLiteral("edit_openned_keg"), 17);
    ids.insert(QStringLiteral("edit_menu"), 18);
    ids.insert(QStringLiteral("crud_invoice"), 19);
    ids.insert(QStringLiteral("crud_writeoff"), 20);
    ids.insert(QStringLiteral("crud_inventory"), 21);
    ids.insert(QStringLiteral("crud_moving"), 23);
    ids.insert(QStringLiteral("crud_produce"), 24);
    ids.insert(QStringLiteral("continue_without_acquiring"), 25);
    ids.insert(QStringLiteral("apply_free_discount"), 26);
    ids.insert(QStringLiteral("remove_item"), 27);
    return ids;
}

// The action test on one position of the access text.
bool userAccessActionAllowed(const QString &access, int id)
{
    if (access.isEmpty())
        return false;
    if (id >= access.size())
        return true;
    return access.at(id) != QLatin1Char('d');
}

bool userAccessViewAllowed(const QString &access, int id)
{
    return id < access.size() && access.at(id) == QLatin1Char('a');
}

// The first user with exactly this PIN among those who work here now: a
// former employee's PIN confirms nothing, and a PIN handed on finds its new
// holder. The model also holds inactive and deleted users.
User userAccessActiveByPin(const UserModel &users, const QString &pin)
{
    if (pin.isEmpty())
        return User();
    const int count = users.rowCount();
    for (int row = 0; row < count; ++row) {
        const User user = users.getByRow(row);
        if (user.pin == pin && user.is_active && user.deleted_at == 0)
            return user;
    }
    return User();
}
}

UserAccessService::UserAccessService(AppEnv *env, QObject *parent)
    : IService(parent),
      m_env(env),
      m_userModel(&env->userModel),
      m_viewIds(userAccessViewIds()),
      m_actionIds(userAccessActionIds())
{
}

UserAccessService::~UserAccessService()
{
    QMutexLocker lock(&m_mutex);
    dropHeld();
}

void UserAccessService::run() {}

void UserAccessService::stop() {}

QString UserAccessService::currentAccess() const
{
    return m_env->currentUser.get().access;
}

bool UserAccessService::accessTo(const QString &action) const
{
    const QString access = currentAccess();
    const auto found = m_actionIds.constFind(action);
    if (found == m_actionIds.cend()) {
        VX_CRITICAL("[USERACCESS] op=check status=unknown action=" << action);
        return false;
    }
    return userAccessActionAllowed(access, found.value());
}

bool UserAccessService::accessTo(int actionId) const
{
    // A view's id is no action.
    if (m_actionIds.key(actionId, QString()).isNull()) {
        VX_CRITICAL("[USERACCESS] op=check status=unknown action=" << actionId);
        return false;
    }
    return userAccessActionAllowed(currentAccess(), actionId);
}

bool UserAccessService::viewTo(const QString &view) const
{
    const auto found = m_viewIds.constFind(view);
    if (found == m_viewIds.cend()) {
        VX_CRITICAL("[USERACCESS] op=viewCheck status=unknown view=" << view);
        return false;
    }
    return userAccessViewAllowed(currentAccess(), found.value());
}

bool UserAccessService::viewTo(int viewId) const
{
    if (m_viewIds.key(viewId, QString()).isNull()) {
        VX_CRITICAL("[USERACCESS] op=viewCheck status=unknown view=" << viewId);
        return false;
    }
    return userAccessViewAllowed(currentAccess(), viewId);
}

QFuture<void> UserAccessService::can(QString action)
{
    return can(QStringList{action});
}

QFuture<void> UserAccessService::can(QStringList actions)
{
    QMutexLocker lock(&m_mutex);
    const QString access = currentAccess();
    const QString joined = actions.join(QStringLiteral(", "));

    QList<int> ids;
    ids.reserve(actions.size());
    for (const QString &action : std::as_const(actions)) {
        const auto found = m_actionIds.constFind(action);
        if (found == m_actionIds.cend()) {
            VX_CRITICAL("[USERACCESS] op=check status=unknown action=" << action);
            return failedFuture<void>(TextException(QString(), QString()));
        }
        ids.append(found.value());
    }
    if (access.isEmpty()) {
        VX_CRITICAL("[USERACCESS] op=check status=unknown access=" << joined);
        return failedFuture<void>(TextException(QString(), QString()));
    }

    auto request = std::make_shared<AccessRequest>();
    request->actions = joined;
    request->rightIds = ids;
    request->promise = std::make_unique<QPromise<void>>();
    request->promise->start();
    const QFuture<void> future = request->future();
    hold(std::move(request), access);
    return future;
}

void UserAccessService::can(QString action, QJSValue cb)
{
    QMutexLocker lock(&m_mutex);
    const QString access = currentAccess();
    const auto found = m_actionIds.constFind(action);
    if (found == m_actionIds.cend()) {
        if (cb.isCallable())
            cb.call({QJSValue(true)});
        VX_CRITICAL("[USERACCESS] op=check status=unknown action=" << action);
        return;
    }
    if (access.isEmpty()) {
        VX_CRITICAL("[USERACCESS] op=check status=unknown access=" << action);
        if (cb.isCallable())
            cb.call({QJSValue(tr("Доступ не определен"))});
        return;
    }

    auto request = std::make_shared<AccessRequest>();
    request->actions = action;
    request->rightIds = {found.value()};
    request->callback = cb;
    hold(std::move(request), access);
}

void UserAccessService::dropHeld()
{
    // The member is emptied before the request is cancelled: a listener of
    // the cancellation may call can() again, which holds a request of its
    // own, and that one is dropped in turn.
    while (std::shared_ptr<AccessRequest> held = std::exchange(m_request, nullptr))
        held->cancel();
}

void UserAccessService::hold(std::shared_ptr<AccessRequest> request, const QString &access)
{
    dropHeld();
    m_request = request;
    switch (request->evaluate(access)) {
    case AccessRequest::NeedsConfirmation:
        emit requestAccess();
        break;
    case AccessRequest::Granted:
        request->grant();
        break;
    case AccessRequest::Denied:
        request->deny();
        break;
    }
}

bool UserAccessService::pinCodeAccess(QString pin)
{
    QMutexLocker lock(&m_mutex);
    const std::shared_ptr<AccessRequest> request = m_request;
    if (!request)
        return false;

    // The PIN itself is never logged.
    const User user = userAccessActiveByPin(*m_userModel, pin);
    if (user.isValid()) {
        VX_DEBUG("[USERACCESS] op=impersonate user=" << user.firstname << " " << user.lastname);
        // A user without an access text may do nothing (accessTo and can()
        // refuse it), so it vouches for nothing either: its empty text would
        // otherwise count every right as past its end, that is as granted.
        if (!user.access.isEmpty() && request->evaluate(user.access) == AccessRequest::Granted) {
            VX_DEBUG("[USERACCESS] op=impersonate result=grant action=" << request->actions);
            request->grant();
            return true;
        }
    }
    VX_WARNING("[USERACCESS] op=impersonate result=deny action=" << request->actions);
    return false;
}

void UserAccessService::reject()
{
    QMutexLocker lock(&m_mutex);
    if (const std::shared_ptr<AccessRequest> request = m_request)
        request->cancel();
}
