#pragma once

#include "facilities/standard_folders.h"

// QStandardPaths' writable locations; the support folder follows the application name.
class SystemStandardFolders : public StandardFolders
{
public:
    std::optional<QString> applicationSupportFolder() const override;
    std::optional<QString> downloadsFolder() const override;
    std::optional<QString> documentsFolder() const override;
    QString hostName() const override;
};
