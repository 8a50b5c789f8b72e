#include "testrunner.h"

#include "services/remotecontrol/eventfactory.h"
#include "services/remotecontrol/eventmanager.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

// What reached the window, in the order it arrived.
struct RecordedInput {
    QEvent::Type type = QEvent::None;
    QPointF position;
    Qt::MouseButtons buttons;
    int key = 0;
    QString text;
    bool autoRepeat = false;
};

class InputRecorder : public QObject
{
public:
    QList<RecordedInput> events;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        RecordedInput input;
        input.type = event->type();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            input.position = mouse->position();
            input.buttons = mouse->buttons();
            break;
        }
        case QEvent::Wheel:
            input.position = static_cast<QWheelEvent *>(event)->position();
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            input.key = key->key();
            input.text = key->text();
            input.autoRepeat = key->isAutoRepeat();
            break;
        }
        default:
            return false;
        }
        events.append(input);
        return false;
    }
};

namespace {
QJsonObject inputMessage(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
}

class TestEventManager : public QObject
{
    Q_OBJECT
private:
    QWindow *m_window = nullptr;
    InputRecorder *m_recorder = nullptr;
    EventManager *m_manager = nullptr;

    QList<RecordedInput> delivered()
    {
        QCoreApplication::sendPostedEvents(m_window);
        return m_recorder->events;
    }

private Q_SLOTS:
    void init()
    {
        m_window = new QWindow;
        m_window->resize(800, 600);
        m_recorder = new InputRecorder;
        m_window->installEventFilter(m_recorder);
        m_manager = new EventManager({int(QEvent::MouseMove)});
        m_manager->setWindow(m_window);
    }

    void cleanup()
    {
        delete m_manager;
        delete m_window;
        delete m_recorder;
    }

    void moveLandsInTheMiddleAndIsReported()
    {
        QSignalSpy moves(m_manager, &EventManager::remoteMouseMove);
        m_manager->processEvent(inputMessage(R"({"type":5,"x":32767.5,"y":32767.5,"buttons":0})"));
        const auto events = delivered();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].type, QEvent::MouseMove);
        QCOMPARE(events[0].position, QPointF(400, 300));
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.first().first().toPoint(), QPoint(400, 300));
    }

    void clickIsPressThenReleaseAtOnePlace()
    {
        m_manager->processEvent(
            inputMessage(R"({"type":1001,"x":0,"y":65535,"button":1,"buttons":1})"));
        const auto events = delivered();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].type, QEvent::MouseButtonPress);
        QCOMPARE(events[1].type, QEvent::MouseButtonRelease);
        for (const auto &event : events) {
            QCOMPARE(event.position, QPointF(0, 600));
            QCOMPARE(event.buttons, Qt::MouseButtons(Qt::LeftButton));
        }
    }

    void coordinatesStayInsideTheWindow()
    {
        m_manager->processEvent(inputMessage(R"({"type":5,"x":1e9,"y":-500})"));
        const auto events = delivered();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].position, QPointF(800, 0));
    }

    void wheelUsesWholeCoordinates_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QPointF>("position");
        QTest::newRow("the right edge is the window's width")
            << QByteArray(R"({"type":31,"x":65535,"y":0,"angle_y":120})") << QPointF(1024, 0);
        QTest::newRow("a fractional x reads as 0")
            << QByteArray(R"({"type":31,"x":100.5,"y":65535})") << QPointF(0, 768);
    }

    void wheelUsesWholeCoordinates()
    {
        QFETCH(QByteArray, message);
        QFETCH(QPointF, position);
        m_window->resize(1024, 768);
        m_manager->processEvent(QJsonDocument::fromJson(message).object());
        const auto events = delivered();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].type, QEvent::Wheel);
        QCOMPARE(events[0].position, position);
    }

    void keyPressCarriesItsText()
    {
        m_manager->processEvent(inputMessage(R"({"type":6,"key":65,"text":"A"})"));
        m_manager->processEvent(inputMessage(R"({"type":1002,"key":66,"text":"b"})"));
        const auto events = delivered();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].type, QEvent::KeyPress);
        QCOMPARE(events[0].key, 65);
        QCOMPARE(events[0].text, QStringLiteral("A"));
        QVERIFY(!events[0].autoRepeat);
        QCOMPARE(events[1].type, QEvent::KeyPress);
        QCOMPARE(events[2].type, QEvent::KeyRelease);
        QCOMPARE(events[2].key, 66);
    }

    void unlistedKindsAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("double click") << QByteArray(R"({"type":4,"x":10,"y":10})");
        QTest::newRow("unknown type above 1000") << QByteArray(R"({"type":1003})");
        QTest::newRow("no type") << QByteArray(R"({"x":10,"y":10})");
        QTest::newRow("not an object") << QByteArray("[5]");
    }

    void unlistedKindsAreIgnored()
    {
        QFETCH(QByteArray, message);
        QSignalSpy notices(m_manager, &EventManager::serverEvent);
        m_manager->processEvent(QJsonDocument::fromJson(message).object());
        QVERIFY(delivered().isEmpty());
        QCOMPARE(notices.count(), 0);
    }

    void notificationsGoBackAsTheirOwnValue()
    {
        QSignalSpy notices(m_manager, &EventManager::serverEvent);
        m_manager->processEvent(inputMessage(R"({"type":1503})"));
        m_manager->processEvent(inputMessage(R"({"type":1505})"));
        QCOMPARE(notices.count(), 2);
        QCOMPARE(notices[0].first().value<EventFactory::EventSource>(),
                 EventFactory::VideoReceiverClosed);
        QCOMPARE(notices[1].first().value<EventFactory::EventSource>(),
                 EventFactory::EventReceiverDisconnected);
        QVERIFY(delivered().isEmpty());
    }

    void nothingBeforeAWindowIsAttached()
    {
        EventManager manager({});
        QSignalSpy notices(&manager, &EventManager::serverEvent);
        QSignalSpy moves(&manager, &EventManager::remoteMouseMove);
        manager.processEvent(inputMessage(R"({"type":1501})"));
        manager.processEvent(inputMessage(R"({"type":5,"x":1,"y":1})"));
        QCOMPARE(notices.count(), 0);
        QCOMPARE(moves.count(), 0);
        QVERIFY(delivered().isEmpty());
    }

    void localEventsRenderInTheInputForm()
    {
        const QMouseEvent press(QEvent::MouseButtonPress, QPointF(400.4, 300), QPointF(400.4, 300),
                                QPointF(400.4, 300), Qt::LeftButton, Qt::LeftButton,
                                Qt::ShiftModifier);
        QCOMPARE(EventFactory::toJson(&press, QSize(800, 600)),
                 inputMessage(R"({"type":2,"button":1,"buttons":1,"x":32767,"y":32767,)"
                              R"("modifiers":33554432})"));
        const QKeyEvent key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCOMPARE(EventFactory::toJson(&key, QSize(800, 600)),
                 inputMessage(R"({"type":7,"key":65,"modifiers":0,"text":"a"})"));
        const QEvent other(QEvent::FocusIn);
        QVERIFY(EventFactory::toJson(&other, QSize(800, 600)).isEmpty());
        // A window without size renders without dividing by zero.
        QCOMPARE(EventFactory::toJson(&press, QSize()).value("x").toInt(), 400 * 65535);
    }

    void sourceClassification_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("source");
        QTest::newRow("press") << QByteArray(R"({"type":2})") << int(EventFactory::Mouse);
        QTest::newRow("release") << QByteArray(R"({"type":3})") << int(EventFactory::Mouse);
        QTest::newRow("key release") << QByteArray(R"({"type":7})") << int(EventFactory::Key);
        QTest::newRow("wheel") << QByteArray(R"({"type":31})") << int(EventFactory::Wheel);
        QTest::newRow("above 1000 unchanged") << QByteArray(R"({"type":1003})") << 1003;
        QTest::newRow("a fraction reads as 0")
            << QByteArray(R"({"type":5.5})") << int(EventFactory::Unrecognised);
    }

    void sourceClassification()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, source);
        QCOMPARE(int(EventFactory::sourceOf(QJsonDocument::fromJson(message).object())), source);
    }
};

VX4_REGISTER_TEST(TestEventManager)
#include "tst_eventmanager.moc"
