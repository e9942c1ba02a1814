// The colour scheme generated from the seed #2F6FED against the roles that the reference
// implementation of the Material colour rules computes for it, and the theme's use of them.
#include "ui/theme/color_scheme.h"
#include "ui/theme/theme.h"

#include <QTest>

#include <map>

namespace {

const std::map<QString, QColor ColorScheme::*> schemeRoles{
    {"primary", &ColorScheme::primary},
    {"onPrimary", &ColorScheme::onPrimary},
    {"primaryContainer", &ColorScheme::primaryContainer},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
    {"secondary", &ColorScheme::secondary},
    {"onSecondary", &ColorScheme::onSecondary},
    {"secondaryContainer", &ColorScheme::secondaryContainer},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
    {"tertiary", &ColorScheme::tertiary},
    {"onTertiary", &ColorScheme::onTertiary},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
    {"error", &ColorScheme::error},
    {"onError", &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer},
    {"onErrorContainer", &ColorScheme::onErrorContainer},
    {"surface", &ColorScheme::surface},
    {"onSurface", &ColorScheme::onSurface},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
    {"outline", &ColorScheme::outline},
    {"outlineVariant", &ColorScheme::outlineVariant},
    {"shadow", &ColorScheme::shadow},
    {"scrim", &ColorScheme::scrim},
    {"inverseSurface", &ColorScheme::inverseSurface},
    {"inverseOnSurface", &ColorScheme::inverseOnSurface},
    {"inversePrimary", &ColorScheme::inversePrimary},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
    {"surfaceContainer", &ColorScheme::surfaceContainer},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
    {"surfaceTint", &ColorScheme::surfaceTint},
};

} // namespace

class TestHomeTheme : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
};

void TestHomeTheme::roles_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");

    const char *const table[][2] = {
        {"primary", "#485d92"},
        {"onPrimary", "#ffffff"},
        {"primaryContainer", "#dae2ff"},
        {"onPrimaryContainer", "#304578"},
        {"secondary", "#585e71"},
        {"onSecondary", "#ffffff"},
        {"secondaryContainer", "#dce2f9"},
        {"onSecondaryContainer", "#404659"},
        {"tertiary", "#735472"},
        {"onTertiary", "#ffffff"},
        {"tertiaryContainer", "#fed7f9"},
        {"onTertiaryContainer", "#5a3d59"},
        {"error", "#ba1a1a"},
        {"onError", "#ffffff"},
        {"errorContainer", "#ffdad6"},
        {"onErrorContainer", "#93000a"},
        {"surface", "#faf8ff"},
        {"onSurface", "#1a1b21"},
        {"onSurfaceVariant", "#44464f"},
        {"outline", "#757780"},
        {"outlineVariant", "#c5c6d0"},
        {"shadow", "#000000"},
        {"scrim", "#000000"},
        {"inverseSurface", "#2f3036"},
        {"inverseOnSurface", "#f1f0f7"},
        {"inversePrimary", "#b1c5ff"},
        {"surfaceContainerLowest", "#ffffff"},
        {"surfaceContainerLow", "#f4f3fa"},
        {"surfaceContainer", "#eeedf4"},
        {"surfaceContainerHigh", "#e8e7ef"},
        {"surfaceContainerHighest", "#e2e2e9"},
        {"surfaceTint", "#485d92"},
    };
    for (const auto &row : table)
        QTest::newRow(row[0]) << QString(row[0]) << QString(row[1]);
}

void TestHomeTheme::roles()
{
    QFETCH(QString, role);
    QFETCH(QString, expected);

    const ColorScheme scheme = ColorScheme::tonalSpotLight(QColor("#2F6FED"));
    QCOMPARE((scheme.*schemeRoles.at(role)).name(), expected);

    // The roles the screen uses reach QML through the theme unchanged.
    const Theme theme;
    const QVariant used = theme.property(role.toUtf8().constData());
    if (used.isValid())
        QCOMPARE(used.value<QColor>().name(), expected);
}

QTEST_GUILESS_MAIN(TestHomeTheme)
#include "tst_home_theme.moc"
