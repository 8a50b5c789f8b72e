#pragma once

#include <QProcess>
#include <QString>

// A private X server (Xvfb) of one screen for a program under test, on the
// first free display number from :90 up, with a kiosk window manager
// (matchbox) so that a window's full-screen request is honoured as on a real
// display. Both stop when this is destroyed.
class XvfbDisplay
{
public:
    XvfbDisplay(int width, int height);
    ~XvfbDisplay();

    // False when Xvfb or matchbox-window-manager is not installed, or the
    // server did not come up in time.
    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":90"

private:
    void startWindowManager();

    QProcess m_server;
    QProcess m_windowManager;
    QString m_windowManagerProgram;
    QString m_display;
};
