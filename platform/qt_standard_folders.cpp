/*
 * Maps the standard folders to Qt's writable standard locations and the host name to the
 * machine's, turning an unknown location into nullopt.
 */
#include "qt_standard_folders.h"

#include <QStandardPaths>
#include <QSysInfo>

namespace {

std::optional<QString> location(QStandardPaths::StandardLocation type)
{
    QString path = QStandardPaths::writableLocation(type);
    // Qt gives an empty path when a location cannot be determined, and callers then see no folder.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> QtStandardFolders::applicationSupportFolder() const
{
    return location(QStandardPaths::AppDataLocation);
}

std::optional<QString> QtStandardFolders::downloadsFolder() const
{
    return location(QStandardPaths::DownloadLocation);
}

std::optional<QString> QtStandardFolders::documentsFolder() const
{
    return location(QStandardPaths::DocumentsLocation);
}

QString QtStandardFolders::hostName() const
{
    return QSysInfo::machineHostName();
}
