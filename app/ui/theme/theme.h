/*
 * Exposes the home screen's look to QML as one singleton whose properties are all constant, so QML
 * reads the member fields directly and never waits for a change. The Material role colours come
 * from colorRole() by name when the instance is built. The accent, status and fill colours are
 * fixed RGB values. The type scale is in whole logical pixels. iconFont() and alpha() are static,
 * so C++ can use them without the instance, and QML can call alpha() through it.
 */
#pragma once

#include "ui/theme/color_roles.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The look of the home screen: the Material 3 roles it uses (color_roles.h), the fixed status
// and platform colours, the type scale and the icon font.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor primary MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER m_onPrimary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER m_secondaryContainer CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER m_onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER m_outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER m_outlineVariant CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER m_inverseSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER m_surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER m_surfaceContainerLow CONSTANT)

    Q_PROPERTY(QColor accentBlue MEMBER m_accentBlue CONSTANT)
    Q_PROPERTY(QColor accentGreen MEMBER m_accentGreen CONSTANT)
    Q_PROPERTY(QColor statusGreen MEMBER m_statusGreen CONSTANT)
    Q_PROPERTY(QColor statusAmber MEMBER m_statusAmber CONSTANT)
    Q_PROPERTY(QColor statusRed MEMBER m_statusRed CONSTANT)
    Q_PROPERTY(QColor dropFill MEMBER m_dropFill CONSTANT)
    Q_PROPERTY(QColor selectedFill MEMBER m_selectedFill CONSTANT)

    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
    Q_PROPERTY(int headlineSmall MEMBER m_headlineSmall CONSTANT)
    Q_PROPERTY(int titleLarge MEMBER m_titleLarge CONSTANT)
    Q_PROPERTY(int titleMedium MEMBER m_titleMedium CONSTANT)
    Q_PROPERTY(int bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(int bodySmall MEMBER m_bodySmall CONSTANT)
    Q_PROPERTY(int labelLarge MEMBER m_labelLarge CONSTANT)

public:
    // The engine builds the one instance through this constructor, which needs no arguments; every
    // colour and size comes from its field's initialiser, so the constructor has nothing to do.
    explicit Theme(QObject *parent = nullptr);

    // The family of the embedded Material Icons font, loaded on first use.
    static QString iconFont();
    // The colour at the given opacity, for tints, borders and disabled content.
    Q_INVOKABLE static QColor alpha(QColor color, qreal opacity);

private:
    // Each role is read once, when the instance is built; the properties have no notify signal, so
    // a role looked up again later would not reach QML.
    QColor m_primary{colorRole("primary")};
    QColor m_onPrimary{colorRole("onPrimary")};
    QColor m_secondaryContainer{colorRole("secondaryContainer")};
    QColor m_surface{colorRole("surface")};
    QColor m_onSurface{colorRole("onSurface")};
    QColor m_onSurfaceVariant{colorRole("onSurfaceVariant")};
    QColor m_outline{colorRole("outline")};
    QColor m_outlineVariant{colorRole("outlineVariant")};
    QColor m_inverseSurface{colorRole("inverseSurface")};
    QColor m_surfaceContainerLowest{colorRole("surfaceContainerLowest")};
    QColor m_surfaceContainerLow{colorRole("surfaceContainerLow")};
    // Fixed colours, independent of the roles, given as red, green and blue at full opacity.
    QColor m_accentBlue{0x2F, 0x6F, 0xED};
    QColor m_accentGreen{0x0F, 0x8B, 0x6F};
    QColor m_statusGreen{0x11, 0x6A, 0x4D};
    QColor m_statusAmber{0x8A, 0x5B, 0x11};
    QColor m_statusRed{0xB4, 0x23, 0x18};
    QColor m_dropFill{0xE7, 0xF2, 0xFF};
    QColor m_selectedFill{0xEE, 0xF5, 0xFF};
    // The Material 3 type scale, in logical pixels.
    int m_headlineSmall = 24;
    int m_titleLarge = 22;
    int m_titleMedium = 16;
    int m_bodyMedium = 14;
    int m_bodySmall = 12;
    int m_labelLarge = 14;
};
