// Stands in for a panel that speaks StatusNotifierItem, on the session bus it is given:
// registers the watcher, waits for the program's item, checks that its icon is in colour and
// that its exported menu holds the tray's five entries, then clicks "Quit". Prints "ready"
// once the watcher is up; exits 0 when every check passed and the click was delivered.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The bus name the probe claims, so that the program under test finds a watcher there.
constexpr char watcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char itemInterface[] = "org.kde.StatusNotifierItem";
constexpr char menuInterface[] = "com.canonical.dbusmenu";

// One node of the exported menu as decoded from GetLayout: the id that events are sent back to,
// its property map, and its child nodes.
struct MenuItem
{
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;

    // Separators become "-" so the expected list can name them in place; other entries give their
    // label property.
    QString label() const
    {
        return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")
                   ? QStringLiteral("-")
                   : properties.value(QStringLiteral("label")).toString();
    }
};

// Decodes a node as a structure of id, property map and an array of variants, each wrapping a
// nested node that is decoded recursively. The begin and end calls must pair in this order to keep
// the read position right.
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuItem childItem;
        child.variant().value<QDBusArgument>() >> childItem;
        item.children.append(childItem);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Every failed check ends the process with status 1 after one line on standard error, so a caller
// needs only the exit status.
[[noreturn]] void fail(const QString &what)
{
    QTextStream(stderr) << "FAIL: " << what << Qt::endl;
    std::exit(1);
}

} // namespace

// A minimal watcher exported on the bus; the class info sets its interface name, and the
// properties answer what a registering item may query.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    // Always reports a host, so an item that waits for one goes ahead and registers.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_items; }

    // The bus name and object path of the first item registered.
    std::optional<std::pair<QString, QString>> item;

public slots:
    // Qt fills in the QDBusMessage with the incoming call, which gives the caller's bus name. An
    // item registering by object path is taken at that path on the caller's name; one registering
    // by bus name gets the default path. Only the first registration is kept in item; later ones
    // are only listed in m_items.
    void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message)
    {
        m_items.append(serviceOrPath);
        if (!item) {
            item = serviceOrPath.startsWith(u'/')
                       ? std::pair(message.service(), serviceOrPath)
                       : std::pair(serviceOrPath, QStringLiteral("/StatusNotifierItem"));
        }
        emit StatusNotifierItemRegistered(serviceOrPath);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

namespace {

// Blocks up to 5000 ms per call. Any reply other than a method return, such as an error or a
// timeout, ends the probe and names the method called.
QDBusMessage call(const QDBusMessage &message)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        fail(QStringLiteral("%1 failed: %2").arg(message.member(), reply.errorMessage()));
    return reply;
}

// Reads a property of the item interface through the standard Properties Get method; the reply's
// first argument is a variant wrapping the value.
QVariant property(const QString &service, const QString &path, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(itemInterface) << name;
    return call(get).arguments().value(0).value<QDBusVariant>().variant();
}

// Whether some opaque pixel of the icon has a clear hue: a glyph drawn in one grey does not.
bool hasColour(const QVariant &pixmaps)
{
    // The icon pixmaps are an array of (width, height, bytes) structures, and every one of them is
    // scanned.
    const QDBusArgument argument = pixmaps.value<QDBusArgument>();
    bool coloured = false;
    int count = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray argb; // big-endian ARGB32
        argument.beginStructure();
        argument >> width >> height >> argb;
        argument.endStructure();
        ++count;
        // A pixel counts as coloured when it is fully opaque and its highest and lowest colour
        // channels differ by at least 100: RGB 200,80,80 differs by 120 and counts, while grey
        // 128,128,128 does not. The i + 3 bound skips a trailing partial pixel.
        for (qsizetype i = 0; i + 3 < argb.size(); i += 4) {
            const auto [low, high] =
                std::minmax({uchar(argb[i + 1]), uchar(argb[i + 2]), uchar(argb[i + 3])});
            coloured = coloured || (uchar(argb[i]) == 255 && high - low >= 100);
        }
    }
    argument.endArray();
    // An empty array fails here instead of returning false, so a missing icon is reported apart
    // from a grey one.
    if (count == 0)
        fail(QStringLiteral("the item carries no icon pixmap"));
    return coloured;
}

// Asks for the tree from the root id 0 with depth -1, the whole tree, and no property filter; the
// tree is read from the reply's second argument.
MenuItem layout(const QString &service, const QString &menuPath)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, menuPath, QString::fromLatin1(menuInterface), QStringLiteral("GetLayout"));
    get << 0 << -1 << QStringList();
    MenuItem root;
    call(get).arguments().value(1).value<QDBusArgument>() >> root;
    return root;
}

// Only top-level entries are compared, so submenus do not affect the check.
QStringList labels(const MenuItem &menu)
{
    QStringList result;
    for (const MenuItem &item : menu.children)
        result.append(item.label());
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        fail(QStringLiteral("no session bus"));
    Watcher watcher;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QString::fromLatin1(watcherService)))
        fail(QStringLiteral("cannot register the watcher"));
    // Printed only once the bus name is held, so anything reading standard output knows the
    // watcher can be found from then on.
    std::puts("ready");
    std::fflush(stdout);

    // Polls done() while dispatching events in 100 ms slices with 20 ms sleeps, so calls into the
    // watcher are handled in between. It checks once more at the end, so a condition met right at
    // the deadline still counts.
    const auto waitUntil = [](int seconds, auto done) {
        const QDeadlineTimer deadline(seconds * 1000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            QThread::msleep(20);
        }
        return done();
    };

    // The registration arrives as an incoming bus call, handled inside waitUntil's event
    // processing.
    if (!waitUntil(30, [&] { return watcher.item.has_value(); }))
        fail(QStringLiteral("no item registered"));
    const auto [service, itemPath] = *watcher.item;

    if (!hasColour(property(service, itemPath, QStringLiteral("IconPixmap"))))
        fail(QStringLiteral("the icon has no colour"));

    const QString menuPath =
        property(service, itemPath, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (menuPath.isEmpty() || menuPath == QStringLiteral("/"))
        fail(QStringLiteral("the item exports no menu"));
    const QStringList expected = {QStringLiteral("Show Tovaro"), QStringLiteral("Pause Discovery"),
                                  QStringLiteral("Open Inbox"), QStringLiteral("-"),
                                  QStringLiteral("Quit")};
    MenuItem menu;
    // The menu follows the icon; the program may still be filling it.
    waitUntil(20, [&] {
        menu = layout(service, menuPath);
        return labels(menu) == expected;
    });
    if (labels(menu) != expected)
        fail(QStringLiteral("menu entries: ") + labels(menu).join(QStringLiteral(", ")));

    QDBusMessage click = QDBusMessage::createMethodCall(
        service, menuPath, QString::fromLatin1(menuInterface), QStringLiteral("Event"));
    // The click goes to the last top-level entry, which the comparison above showed to be Quit.
    // The arguments are the id, the event name, variant data and a timestamp.
    click << menu.children.last().id << QStringLiteral("clicked")
          << QVariant::fromValue(QDBusVariant(0)) << uint(0);
    // call fails the probe unless a reply came back, so reaching the next line means the click was
    // delivered.
    call(click);
    std::puts("clicked Quit");
    return 0;
}

#include "status_notifier_probe.moc"
