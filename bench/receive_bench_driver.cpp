// A headless receiver for the receive benchmark: a started service whose folders all live
// under the folder given as the only argument. Prints its transfer port once it is ready,
// then runs until it is killed.
#include "facilities/standard_folders.h"
#include "services/nearby_transfer_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

class BenchFolders : public StandardFolders
{
public:
    explicit BenchFolders(QString root) : m_root(std::move(root)) {}
    std::optional<QString> applicationSupportFolder() const override { return path("support"); }
    std::optional<QString> downloadsFolder() const override { return path("Downloads"); }
    std::optional<QString> documentsFolder() const override { return path("Documents"); }
    QString hostName() const override { return QStringLiteral("bench"); }

private:
    QString path(const char *name) const { return QDir(m_root).filePath(QLatin1String(name)); }
    QString m_root;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    BenchFolders folders(QString::fromLocal8Bit(argv[1]));
    NearbyTransferService service(ServiceDependencies{&folders,
                                                      [] { return QDateTime::currentDateTime(); },
                                                      [](const QString &, const QStringList &) {}});
    QTimer::singleShot(0, &service, [&service] {
        service.start().then([&service] {
            if (!service.running()) {
                std::fprintf(stderr, "%s\n", qPrintable(service.statusText()));
                QCoreApplication::exit(1);
                return;
            }
            std::printf("%lld\n", static_cast<long long>(service.transferPort()));
            std::fflush(stdout);
        });
    });
    return app.exec();
}
