/*
 * Loads the home screen item into a shown QQuickWindow and lets tests find items by object name,
 * click them and grab frames. Lookups walk the item tree from the screen item parent first, so
 * find returns the first match in that order. Clicks and grabs first polish the content item and
 * process events, so positioner layouts are current when positions are read or pixels taken.
 */
#include "home_screen_fixture.h"

#include "ui/home_screen.h"

#include <QTest>

namespace {

// Only childItems are followed, so objects that are not visual children of some item are never
// reached.
void collect(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &found)
{
    if (item->objectName() == objectName)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, objectName, found);
}

} // namespace

HomeScreenFixture::HomeScreenFixture(QSize size)
{
    m_screen.reset(createTovaroHome(m_engine, state));
    m_screen->setParentItem(m_window.contentItem());
    resize(size);
    m_window.show();
    // A window that is never exposed only warns; the test goes on.
    if (!QTest::qWaitForWindowExposed(&m_window))
        qWarning("the home screen's window was not exposed");
}

HomeScreenFixture::~HomeScreenFixture()
{
    m_screen.reset();
}

void HomeScreenFixture::resize(QSize size)
{
    m_window.resize(size);
    // The window and the screen item are sized separately, as the item is only parented to the
    // content item.
    m_screen->setSize(size);
}

QQuickItem *HomeScreenFixture::find(const QString &objectName) const
{
    const QList<QQuickItem *> found = findAll(objectName);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem *> HomeScreenFixture::findAll(const QString &objectName) const
{
    QList<QQuickItem *> found;
    collect(m_screen.get(), objectName, found);
    return found;
}

QQuickItem *HomeScreenFixture::repeated(const QString &repeaterName, int index) const
{
    QQuickItem *repeater = find(repeaterName);
    QQuickItem *item = nullptr;
    if (repeater != nullptr)
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item),
                                  Q_ARG(int, index));
    return item;
}

void HomeScreenFixture::click(QQuickItem *item)
{
    grab(); // lays out positioners before the item's place is read
    // For a 100×40 item at scene position (10, 20), the click lands at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
}

QImage HomeScreenFixture::grab()
{
    m_window.contentItem()->polish();
    // Polish only schedules the layout; processing events lets it run before the frame is taken.
    QCoreApplication::processEvents();
    return m_window.grabWindow();
}
