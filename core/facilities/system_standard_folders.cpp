/*
 * Answers each folder from Qt's writable location for its kind, reporting an empty path as absent,
 * and takes the host name straight from the system.
 */
#include "facilities/system_standard_folders.h"

#include <QStandardPaths>
#include <QSysInfo>

namespace {

std::optional<QString> location(QStandardPaths::StandardLocation type)
{
    QString path = QStandardPaths::writableLocation(type);
    // Qt gives an empty string when it cannot determine a location, so an empty path becomes
    // nullopt rather than a folder; any other path is returned unchanged.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> SystemStandardFolders::applicationSupportFolder() const
{
    return location(QStandardPaths::AppDataLocation);
}

std::optional<QString> SystemStandardFolders::downloadsFolder() const
{
    return location(QStandardPaths::DownloadLocation);
}

std::optional<QString> SystemStandardFolders::documentsFolder() const
{
    return location(QStandardPaths::DocumentsLocation);
}

QString SystemStandardFolders::hostName() const
{
    return QSysInfo::machineHostName();
}
