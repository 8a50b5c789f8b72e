#pragma once

class QQmlEngine;

// What every program that loads the `vx4App` module does before its first
// document: the application program, the QML test bench and the preview tool.
namespace QmlBootstrap {

// After the QGuiApplication exists and before any engine is created: forces
// the Basic controls style the kit restyles, and registers the bundled fonts
// under the family the documents ask for ("Onest").
void prepareApplication();

// Adds "qrc:/", where the module's qmldir lies, to the engine's import paths.
void prepareEngine(QQmlEngine *engine);

} // namespace QmlBootstrap
