/*
 * Loads the embedded icon font once per process and gives colours a chosen opacity.
 */
#include "ui/theme/theme.h"

#include <QFontDatabase>
#include <QStringList>

Theme::Theme(QObject *parent) : QObject(parent) {}

QString Theme::iconFont()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/tovaro/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A failed load gives no families, so the font's usual family name stands in.
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

QColor Theme::alpha(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}
