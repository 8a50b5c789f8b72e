#pragma once

#include <QObject>
#include <QTimer>

// Paces the remote control's frames: asks for one frame at a time, speeds up
// and raises the JPEG quality while frames are handed over, slows down and
// lowers it while a frame stays pending.
class FpsRater : public QObject
{
    Q_OBJECT
public:
    explicit FpsRater(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    int quality() const { return m_quality; }
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    void sendFrame(int quality);

public Q_SLOTS:
    void onBytesWritten();
    void trySendFrame();
    void start();
    void stop();

private:
    void applyInterval(int interval);

    QTimer m_timer;
    bool m_pending = false;
    int m_stallCount = 0;
    int m_interval = 100;
    int m_maxInterval = 1000;
    int m_minInterval = 33;
    int m_quality = 75;
    int m_minQuality = 30;
    int m_maxQuality = 90;
};
