#include "fpsrater.h"

#include "shared/logging.h"

#include <algorithm>

namespace {
constexpr int kFpsStallTicks = 3;
constexpr int kFpsSlowdownStepMs = 50;
constexpr int kFpsSpeedupStepMs = 10;
constexpr int kFpsQualityDrop = 10;
constexpr int kFpsQualityRise = 5;
}

FpsRater::FpsRater(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(m_interval);
    connect(&m_timer, &QTimer::timeout, this, &FpsRater::trySendFrame);
}

void FpsRater::applyInterval(int interval)
{
    m_interval = interval;
    // setInterval restarts a running timer's period.
    m_timer.setInterval(m_interval);
    if (m_timer.isActive())
        m_timer.start();
}

void FpsRater::trySendFrame()
{
    if (m_pending) {
        if (++m_stallCount >= kFpsStallTicks) {
            // Not cut at the maximum: the pace only stops growing once there.
            if (m_interval < m_maxInterval) {
                applyInterval(m_interval + kFpsSlowdownStepMs);
                VX_DEBUG("[REMOTECONTROL] op=adjustFps status=slowdown fps="
                         << 1000.0 / m_interval);
            }
            if (m_quality > m_minQuality) {
                m_quality = std::max(m_quality - kFpsQualityDrop, m_minQuality);
                VX_DEBUG("[REMOTECONTROL] op=adjustQuality status=reduce quality=" << m_quality);
            }
            m_stallCount = 0;
        }
        return;
    }
    m_pending = true;
    emit sendFrame(m_quality);
}

void FpsRater::onBytesWritten()
{
    m_pending = false;
    if (m_interval > m_minInterval) {
        applyInterval(std::max(m_interval - kFpsSpeedupStepMs, m_minInterval));
        VX_DEBUG("[REMOTECONTROL] op=adjustFps status=speedup fps=" << 1000.0 / m_interval);
    }
    if (m_quality < m_maxQuality) {
        m_quality = std::min(m_quality + kFpsQualityRise, m_maxQuality);
        VX_DEBUG("[REMOTECONTROL] op=adjustQuality status=improve quality=" << m_quality);
    }
}

void FpsRater::start()
{
    m_interval = m_minInterval;
    m_quality = m_maxQuality;
    m_pending = false;
    m_timer.start(m_interval);
}

void FpsRater::stop()
{
    m_pending = false;
    m_timer.stop();
}
