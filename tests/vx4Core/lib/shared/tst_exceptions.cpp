#include "shared/exceptions.h"
#include "testrunner.h"

#include <QtConcurrent>
#include <QtTest>

class TestExceptions : public QObject
{
    Q_OBJECT
private slots:
    void messages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection") << int(QSqlError::ConnectionError) << "Ошибка подключения к базе данных";
        QTest::newRow("statement") << int(QSqlError::StatementError) << "Синтаксическая ошибка SQL";
        QTest::newRow("transaction") << int(QSqlError::TransactionError) << "Ошибка транзакции";
        QTest::newRow("unknown reads as connection") << int(QSqlError::UnknownError) << "Ошибка подключения к базе данных";
        QTest::newRow("no error") << int(QSqlError::NoError) << "Неизвестная ошибка базы данных";
    }
    void messages()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        const DBException e(QSqlError("drv", "db", QSqlError::ErrorType(type)));
        QCOMPARE(e.message(), message);
        QCOMPARE(e.description(), QSqlError("drv", "db", QSqlError::ErrorType(type)).text());
    }

    void baseAndTextTexts()
    {
        QCOMPARE(AppException().message(), QStringLiteral("Неизвестная ошибка"));
        QVERIFY(AppException().description().isEmpty());
        QVERIFY(TextException({}, QStringLiteral("d")).message().isEmpty());
        std::unique_ptr<AppException> copy(TextException("m", "d").clone());
        try {
            copy->raise();
            QFAIL("raise() did not throw");
        } catch (const TextException &e) {
            QCOMPARE(e.message(), QStringLiteral("m"));
            QCOMPARE(e.description(), QStringLiteral("d"));
        }
    }

    void dbExceptionCrossesConcurrentRun()
    {
        QFuture<int> future = QtConcurrent::run([]() -> int {
            throw DBException(QSqlError("drv", "near x", QSqlError::StatementError));
        });
        QString message;
        future.onFailed([&](const AppException &e) { message = e.message(); return 0; }).waitForFinished();
        QCOMPARE(message, QStringLiteral("Синтаксическая ошибка SQL"));
    }

    void failedFutureKeepsClass()
    {
        QFuture<int> future = failedFuture<int>(TextException("m", "d"));
        QVERIFY(future.isFinished());
        QString description;
        future.onFailed([&](const AppException &e) { description = e.description(); return 0; }).waitForFinished();
        QCOMPARE(description, QStringLiteral("d"));
    }
};

VX4_REGISTER_TEST(TestExceptions)
#include "tst_exceptions.moc"
