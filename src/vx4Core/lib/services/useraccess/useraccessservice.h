#pragma once

#include "appcore/iservice.h"

#include <QFuture>
#include <QHash>
#include <QJSValue>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <memory>

class AppEnv;
class UserModel;
struct AccessRequest;

// Whether the signed-in user may see a view or perform an action. A user's
// rights are one text: the character at position n is right n ('a' allowed,
// 'i' allowed after another user confirms with a PIN, 'd' refused). The
// keys the interface uses map to those positions.
//
// accessTo/viewTo answer at once; can() holds one request that may wait for
// a PIN confirmation (requestAccess) until pinCodeAccess grants it, reject()
// cancels it or a later can() replaces it. Lives on the GUI thread.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    UserAccessService(AppEnv *env, QObject *parent = nullptr);
    ~UserAccessService() override;

    // The action test: refused only by 'd' or an empty access text. The
    // access text is shared with the server, so 'i' and unknown letters allow
    // here; real actions are gated with can().
    bool accessTo(const QString &action) const;
    bool accessTo(int actionId) const;
    // The view test: only 'a' allows.
    bool viewTo(const QString &view) const;
    bool viewTo(int viewId) const;

Q_SIGNALS:
    // The held request waits for another user's PIN.
    void requestAccess();

public Q_SLOTS:
    void run() override;
    void stop() override;
    // The callback gets false when granted, true for an unknown key, the
    // text "Доступ не определен" without access text; it is not called when
    // the right is refused or the request is cancelled.
    void can(QString action, QJSValue cb);
    QFuture<void> can(QString action);
    // Finishes when every right is granted, fails when one is refused, is
    // cancelled by reject() or by a later request.
    QFuture<void> can(QStringList actions);
    // Grants the held request when the active user with this PIN holds every
    // requested right (a user without an access text holds none).
    bool pinCodeAccess(QString pin);
    void reject();

private:
    QString currentAccess() const;
    // Cancels the held request (and whatever its listeners hold in its place)
    // until none is held.
    void dropHeld();
    // Holds `request` in place of the previous one and answers it as far as
    // the current access text allows.
    void hold(std::shared_ptr<AccessRequest> request, const QString &access);

    AppEnv *m_env;          // not owned
    UserModel *m_userModel; // not owned: the environment's
    QHash<QString, int> m_viewIds;
    QHash<QString, int> m_actionIds;
    QRecursiveMutex m_mutex; // guards the held request
    // Shared so that a listener that replaces it from inside its own
    // settling does not pull it from under the call; never released by an
    // assignment, whose release could re-enter it (see dropHeld).
    std::shared_ptr<AccessRequest> m_request;
};
