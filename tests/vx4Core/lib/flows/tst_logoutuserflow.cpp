#include "shiftflowfixture.h"
#include "testrunner.h"

#include <QSignalSpy>

// Signing out: only the user goes, and signing out twice signals nothing.
class TestLogoutUserFlow : public QObject
{
    Q_OBJECT

private slots:
    void signsOutTheUserOnly()
    {
        ShiftFlowFixture point;
        User user;
        user.id = 4;
        point.env.currentUser.set(user);
        point.env.personalShift.set(ShiftFlowFixture::heldShift("p-4", Shift::PERSONAL, 10));
        QSignalSpy userChanged(&point.env.currentUser, &PrivateEnvVariable::changed);

        QCOMPARE(point.texts("logout_user", {{"ignored", 1}}), QStringList());
        QCOMPARE(point.env.currentUser.get().id, 0);
        QCOMPARE(point.env.personalShift.get().uuid, QString("p-4"));
        QCOMPARE(userChanged.size(), 1);

        QCOMPARE(point.texts("logout_user"), QStringList());
        QCOMPARE(userChanged.size(), 1);
    }
};

VX4_REGISTER_TEST(TestLogoutUserFlow)
#include "tst_logoutuserflow.moc"
