#pragma once

#include "ui/theme/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The look of the home screen: the Material 3 roles generated from the seed #2F6FED, the
// fixed status and platform colours, the type scale and the icon font.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest CONSTANT)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow CONSTANT)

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
    static inline const QColor seed{0x2F, 0x6F, 0xED};

    explicit Theme(QObject *parent = nullptr);

    const ColorScheme &scheme() const { return m_scheme; }
    QColor primary() const { return m_scheme.primary; }
    QColor onPrimary() const { return m_scheme.onPrimary; }
    QColor secondaryContainer() const { return m_scheme.secondaryContainer; }
    QColor surface() const { return m_scheme.surface; }
    QColor onSurface() const { return m_scheme.onSurface; }
    QColor onSurfaceVariant() const { return m_scheme.onSurfaceVariant; }
    QColor outline() const { return m_scheme.outline; }
    QColor outlineVariant() const { return m_scheme.outlineVariant; }
    QColor inverseSurface() const { return m_scheme.inverseSurface; }
    QColor surfaceContainerLowest() const { return m_scheme.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_scheme.surfaceContainerLow; }

    // The family of the embedded Material Icons font, loaded on first use.
    static QString iconFont();
    // The colour at the given opacity, for tints, borders and disabled content.
    Q_INVOKABLE static QColor alpha(QColor color, qreal opacity);

private:
    ColorScheme m_scheme = ColorScheme::tonalSpotLight(seed);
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
