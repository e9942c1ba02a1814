#include "qt_system_tray.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <stdexcept>

namespace {

#ifdef Q_OS_MACOS
// A template image keeps only its shape: every pixel takes the text colour of the current
// palette, with the image's own alpha.
QImage maskImage(const QImage &image)
{
    QImage mask = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(mask.rect(), QGuiApplication::palette().color(QPalette::WindowText));
    return mask;
}

QIcon iconOf(const TrayIcon &icon)
{
    QImage image(icon.imagePath);
    if (image.isNull())
        throw std::runtime_error("cannot read the tray icon " + icon.imagePath.toStdString());
    if (icon.isTemplate)
        image = maskImage(image);
    QIcon trayIcon(QPixmap::fromImage(
        image.scaled(icon.size, icon.size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    trayIcon.setIsMask(icon.isTemplate);
    return trayIcon;
}
#else
// Linux panels draw colour icons on their own, mostly dark, background: a template glyph
// painted in the palette's text colour comes out near-black on them and all but vanishes.
// The application's own icon is shown instead, in every size drawn for it, so that the panel
// (which may ask for 16 to 64 pixels, and through StatusNotifierItem gets them all) picks a
// sharp one rather than a scaled one.
QIcon iconOf(const TrayIcon &)
{
    QIcon trayIcon;
    for (const int size : {16, 24, 32, 48, 64})
        trayIcon.addFile(QStringLiteral(":/tovaro/icons/%1.png").arg(size), QSize(size, size));
    if (trayIcon.availableSizes().isEmpty())
        throw std::runtime_error("the application icon is missing from the resources");
    return trayIcon;
}
#endif

bool sameShape(const QList<TrayMenuEntry> &a, const QList<TrayMenuEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x.kind == y.kind; });
}

} // namespace

QtSystemTray::QtSystemTray(QObject *parent) : SystemTray(parent), m_menu(std::make_unique<QMenu>())
{
    // The tray opens its own menu: a StatusNotifierItem host shows it from the exported
    // copy, at the icon, where the icon's geometry is unknown to the program.
    m_trayIcon.setContextMenu(m_menu.get());
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    emit primaryPressed();
                else if (reason == QSystemTrayIcon::Context)
                    emit secondaryPressed();
            });
}

QtSystemTray::~QtSystemTray() = default;

QCoro::Task<> QtSystemTray::setIcon(TrayIcon icon)
{
    m_trayIcon.setIcon(iconOf(icon));
    m_trayIcon.show();
    co_return;
}

QCoro::Task<> QtSystemTray::setToolTip(QString toolTip)
{
    m_trayIcon.setToolTip(toolTip);
    co_return;
}

QCoro::Task<> QtSystemTray::setMenu(QList<TrayMenuEntry> entries)
{
    // Menus are replaced at every change the application announces, several times a second at
    // worst. A menu of the same shape is relabelled in place, so one the user has open stays
    // open and usable.
    const bool reuse = sameShape(m_entries, entries);
    m_entries = std::move(entries);
    if (reuse) {
        const QList<QAction *> actions = m_menu->actions();
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            actions[i]->setText(m_entries[i].label);
            actions[i]->setEnabled(m_entries[i].enabled);
        }
    } else {
        rebuildMenu();
    }
    co_return;
}

void QtSystemTray::rebuildMenu()
{
    m_menu->clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const TrayMenuEntry &entry = m_entries[i];
        if (entry.kind == TrayMenuEntry::Kind::separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(entry.label);
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, i] { chooseEntry(i); });
    }
}

void QtSystemTray::chooseEntry(qsizetype index)
{
    if (index < m_entries.size())
        emit menuEntryChosen(TrayMenuEntry(m_entries[index]));
}

QCoro::Task<> QtSystemTray::popUpMenu()
{
    // A secondary click on an embedded icon has opened the menu already.
    if (m_menu->isVisible())
        co_return;
    const QRect icon = m_trayIcon.geometry();
    m_menu->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
    co_return;
}

bool QtSystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
