#include "appcore/appenv.h"
#include "appcore/qmlappenv.h"
#include "testrunner.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtConcurrent>
#include <QtTest>

class TestQmlAppEnv : public QObject
{
    Q_OBJECT
private slots:
    void mirrorsTheEnvironment()
    {
        AppEnv env;
        env.pointDomain.set(QStringLiteral("cafe"));
        env.lastUpdate.set(42);
        QmlAppEnv mirror(&env);
        QCOMPARE(mirror.domain(), QStringLiteral("cafe"));
        QCOMPARE(mirror.lastUpdate(), 42);
        QVERIFY(mirror.isOnline());

        QSignalSpy domain(&mirror, &QmlAppEnv::domainChanged);
        env.pointDomain.set(QStringLiteral("bar"));
        env.pointDomain.set(QStringLiteral("bar")); // every accepted write is announced
        QCOMPARE(domain.size(), 2);

        // Assigned on a worker thread, announced on the mirror's thread.
        QSignalSpy online(&mirror, &QmlAppEnv::isOnlineChanged);
        QThread *announcedOn = nullptr;
        connect(&mirror, &QmlAppEnv::isOnlineChanged, this, [&] { announcedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        QtConcurrent::run([&env] { env.isOnline.set(false); }).waitForFinished();
        QTRY_COMPARE(online.size(), 1);
        QCOMPARE(announcedOn, thread());
        QVERIFY(!mirror.isOnline());
    }

    void writesFromQmlStayInTheMirror()
    {
        AppEnv env;
        QmlAppEnv mirror(&env);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("qmlEnv"), &mirror);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject { Component.onCompleted: qmlEnv.isOnline = false }", QUrl());
        QSignalSpy online(&mirror, &QmlAppEnv::isOnlineChanged);
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(online.size(), 1);
        QVERIFY(!mirror.isOnline());
        QVERIFY(env.isOnline.get());

        env.isOnline.set(false);
        env.isOnline.set(true); // the environment's next change overwrites the mirror
        QVERIFY(mirror.isOnline());
    }
};

VX4_REGISTER_TEST(TestQmlAppEnv)
#include "tst_qmlappenv.moc"
