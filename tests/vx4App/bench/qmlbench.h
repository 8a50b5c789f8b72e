#pragma once

class QQmlEngine;

// Prepares the QML test programs and the preview tool the way the display
// prepares itself, with the fake AppCore in place of the real one.
namespace QmlBench {

void prepareApplication();
void prepareEngine(QQmlEngine *engine);

} // namespace QmlBench
