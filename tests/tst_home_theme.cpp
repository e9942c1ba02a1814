// The colour roles the program holds against the reference table of the Material colour
// utilities for the seed #2F6FED (tonal spot, light, standard contrast), and the theme's use of
// them.
#include "ui/theme/color_roles.h"
#include "ui/theme/theme.h"

#include <QTest>

#include <algorithm>
#include <string>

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

    // Transcribed from the utilities' table independently of color_roles.h, so that a role
    // mistyped in either fails here.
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
    // A role the program holds beyond the table has nothing to match, so it fails.
    for (const ColorRole &held : colorRoles) {
        const auto listed = [&](const auto &row) { return held.name == row[0]; };
        if (std::ranges::none_of(table, listed)) {
            const std::string name(held.name);
            QTest::newRow(name.c_str()) << QString::fromStdString(name) << QString();
        }
    }
}

void TestHomeTheme::roles()
{
    QFETCH(QString, role);
    QFETCH(QString, expected);

    QVERIFY2(!expected.isEmpty(), "the program holds a role the reference does not list");
    const std::string name = role.toStdString();
    const auto named = [&](const ColorRole &held) { return held.name == name; };
    QVERIFY2(std::ranges::count_if(colorRoles, named) == 1,
             "the program must hold this role exactly once");
    QCOMPARE(QColor(std::ranges::find_if(colorRoles, named)->rgb), QColor(expected));

    // The roles the screen uses reach QML through the theme unchanged.
    const Theme theme;
    const QVariant used = theme.property(name.c_str());
    if (used.isValid())
        QCOMPARE(used.value<QColor>(), QColor(expected));
}

QTEST_GUILESS_MAIN(TestHomeTheme)
#include "tst_home_theme.moc"
