#include "logcapture.h"
#include "onworker.h"
#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"
#include "testrunner.h"

#include <QScopeGuard>
#include <QtConcurrent>
#include <QtTest>

namespace {
struct Name {
    QString name;
    void fromQuery(const QSqlQuery &query) { name = query.value(0).toString(); }
};
}

// The connection registry, database tuning and asynchronous SQL, on real
// SQLite files.
class TestAsyncSql : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("point.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        DbConnectionRegistry::instance()->setMainParams(db);
        QVERIFY(db.open());
        DbTuning::applyPragmas(db);
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE item (uuid TEXT UNIQUE ON CONFLICT REPLACE, name TEXT NOT NULL)"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO item VALUES ('a', 'first'), ('b', 'second')"));

        QSqlDatabase logDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("log-setup"));
        logDb.setDatabaseName(m_dir.filePath(QStringLiteral("logs.db")));
        DbConnectionRegistry::instance()->setLogParams(logDb);
    }

    void guiThreadUsesDefaultConnectionWorkersTheirOwn()
    {
        auto *registry = DbConnectionRegistry::instance();
        QCOMPARE(registry->database().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
        QCOMPARE(registry->logDatabase().connectionName(),
                 QStringLiteral("log-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread())));

        auto names = [registry] {
            const QString first = registry->database().connectionName();
            const QString second = registry->database().connectionName();
            const QString self = QString::number(reinterpret_cast<quintptr>(QThread::currentThread()));
            return QStringList{first, second, self};
        };
        const QStringList a = onWorker(names);
        QCOMPARE(a[0], a[1]);
        QCOMPARE(a[0], a[2]);
    }

    void workerReopensWhenDatabaseChanges()
    {
        auto *registry = DbConnectionRegistry::instance();
        const QString other = m_dir.filePath(QStringLiteral("other.db"));
        QSqlDatabase otherParams = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        otherParams.setDatabaseName(other);
        QSemaphore paramsChanged;
        QString before;
        QString after;
        QString nameBefore;
        QString nameAfter;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QSqlDatabase db = registry->database();
            before = db.databaseName();
            nameBefore = db.connectionName();
            paramsChanged.acquire();
            db = registry->database();
            after = db.databaseName();
            nameAfter = db.connectionName();
        }));
        worker->start();
        QTRY_VERIFY(!before.isEmpty());
        registry->setMainParams(otherParams);
        paramsChanged.release();
        worker->wait();
        registry->setMainParams(QSqlDatabase::database());
        QVERIFY(before.endsWith(QStringLiteral("point.db")));
        QCOMPARE(after, other);
        QCOMPARE(nameAfter, nameBefore);
    }

    void guiCallRunsOnPoolThreadClone()
    {
        QSemaphore checked; // the reader waits until the test has looked at the future
        QFuture<QString> future = AsyncSQLQuery::read<QString>(
            QStringLiteral("SELECT name FROM item WHERE uuid = 'a'"), {}, [&checked](QSqlQuery &query) {
                checked.acquire();
                query.next();
                return query.value(0).toString() + "@" + query.lastQuery().left(0)
                       + QSqlDatabase::database(DbConnectionRegistry::mainConnectionName(), false)
                             .connectionName();
            });
        QVERIFY(!future.isFinished());
        checked.release();
        QTRY_VERIFY(future.isFinished()); // waiting with result() could run the task here
        const QString result = future.result();
        QVERIFY(result.startsWith(QStringLiteral("first@")));
        QVERIFY(result != QStringLiteral("first@") + QLatin1String(QSqlDatabase::defaultConnection));
    }

    void workerCallFinishesInline()
    {
        const bool finished = onWorker([] {
            QFuture<QSqlQuery> ok = AsyncSQLQuery::exec(QStringLiteral("SELECT 1"));
            QFuture<QSqlQuery> bad = AsyncSQLQuery::exec(QStringLiteral("SELEC 1"));
            return ok.isFinished() && bad.isFinished();
        });
        QVERIFY(finished);
    }

    void failureLogsOneMaskedLine_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax error fails in preparation")
            << "SELEC * FROM item WHERE name = 'Иванов +79001234567'" << false
            << "Синтаксическая ошибка SQL";
        QTest::newRow("constraint fails in execution")
            << "INSERT INTO item (uuid, name) VALUES ('pin-1234', NULL)" << true << "";
    }
    void failureLogsOneMaskedLine()
    {
        QFETCH(QString, sql);
        QFETCH(bool, prepared);
        QFETCH(QString, message);
        LogCapture capture;
        QString got;
        AsyncSQLQuery::exec(sql)
            .onFailed([&](const AppException &e) { got = e.message(); return QSqlQuery(); })
            .waitForFinished();
        const QStringList lines = capture.messages(QStringLiteral("[SQL]"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QStringLiteral(" prepared=%1 ").arg(prepared ? "true" : "false")),
                 qPrintable(lines[0]));
        QVERIFY(!lines[0].contains(QStringLiteral("79001234567")));
        QVERIFY(!lines[0].contains(QStringLiteral("pin-1234")));
        QVERIFY(lines[0].contains(QStringLiteral("'?'")));
        QVERIFY(!got.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(got, message);
    }

    void boundValuesSelectNothingExtra_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rows");
        QTest::newRow("plain key") << "a" << 1;
        QTest::newRow("apostrophe") << "a' OR '1'='1" << 0;
        QTest::newRow("placeholder text") << "%1" << 0;
    }
    void boundValuesSelectNothingExtra()
    {
        QFETCH(QString, key);
        QFETCH(int, rows);
        const QList<Name> found = AsyncSQLQuery::select<Name>(
            QStringLiteral("SELECT name FROM item WHERE uuid = :uuid"), {{QStringLiteral(":uuid"), key}})
                                      .result();
        QCOMPARE(found.size(), rows);
    }

    void logExecUsesThreadLogConnection()
    {
        const QString name = onWorker([] {
            AsyncSQLQuery::logExec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x)")).waitForFinished();
            return DbConnectionRegistry::instance()->logDatabase().databaseName();
        });
        QVERIFY(name.endsWith(QStringLiteral("logs.db")));
    }

    void tuningOnClosedAndOpenConnections()
    {
        LogCapture capture;
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("closed"));
        DbTuning::applyPragmas(closed);
        DbTuning::checkpoint(closed, QStringLiteral("point"));
        QSqlDatabase db = QSqlDatabase::database();
        DbTuning::checkpoint(db, QStringLiteral("point"));
        const QStringList lines = capture.messages(QStringLiteral("[DB]"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.mid(0, 2),
                 QStringList({"[DB] op=applyPragmas status=skipped reason=notOpen conn=\"closed\"",
                              "[DB] op=checkpoint db=\"point\" status=skipped reason=notOpen"}));
        QVERIFY2(lines.at(2).startsWith("[DB] op=checkpoint db=\"point\" status=ok log="), qPrintable(lines.at(2)));
        QSqlQuery mode(db);
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    }

    // The checkpoint says what the pragma returned: a reader still on an
    // older snapshot keeps it from completing, which is logged as busy with
    // the log's frames and the ones moved, not as ok.
    void checkpointLogsWhatThePragmaReturned()
    {
        const QString path = QSqlDatabase::database().databaseName();
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(path);
        QVERIFY(reader.open());
        // No busy timeout: the checkpoint answers at once instead of waiting.
        QSqlDatabase checkpointer =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("checkpointer"));
        checkpointer.setDatabaseName(path);
        QVERIFY(checkpointer.open());
        const auto close = qScopeGuard([&] {
            reader.close();
            checkpointer.close();
            reader = checkpointer = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("reader"));
            QSqlDatabase::removeDatabase(QStringLiteral("checkpointer"));
            QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DELETE FROM item WHERE uuid = 'c'"));
        });

        LogCapture capture;
        {
            QSqlQuery snapshot(reader);
            QVERIFY(snapshot.exec(QStringLiteral("BEGIN")));
            QVERIFY(snapshot.exec(QStringLiteral("SELECT count(*) FROM item")) && snapshot.next());
            QVERIFY(QSqlQuery(QSqlDatabase::database())
                        .exec(QStringLiteral("INSERT INTO item VALUES ('c', 'third')")));
            QVERIFY(!DbTuning::checkpoint(checkpointer, QStringLiteral("point")));
            snapshot.finish();
            QVERIFY(snapshot.exec(QStringLiteral("COMMIT")));
        }
        QVERIFY(DbTuning::checkpoint(checkpointer, QStringLiteral("point")));
        const QStringList lines = capture.messages(QStringLiteral("[DB] op=checkpoint"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("[DB] op=checkpoint db=\"point\" status=busy log="), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith("[DB] op=checkpoint db=\"point\" status=ok log="), qPrintable(lines.at(1)));
    }
};

VX4_REGISTER_TEST(TestAsyncSql)
#include "tst_asyncsqlquery.moc"
