#include "qmlbootstrap.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>

namespace QmlBootstrap {

void prepareApplication()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // The documents name the family "Onest"; the resources carry a stand-in
    // in several weights, mapped onto that name so every label finds it.
    const QDir fonts(QStringLiteral(":/fonts/Onest"));
    QString family;
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.constFirst();
    }
    if (!family.isEmpty() && family != QLatin1String("Onest"))
        QFont::insertSubstitution(QStringLiteral("Onest"), family);
}

void prepareEngine(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:/"));
}

} // namespace QmlBootstrap
