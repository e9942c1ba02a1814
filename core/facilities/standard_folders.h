#pragma once

#include <QString>

#include <optional>

// The per-user folders and the computer's name, as the platform reports them.
class StandardFolders
{
public:
    virtual ~StandardFolders() = default;
    // The application's own support folder; absent when the platform has none.
    virtual std::optional<QString> applicationSupportFolder() const = 0;
    virtual std::optional<QString> downloadsFolder() const = 0;
    virtual std::optional<QString> documentsFolder() const = 0;
    // Exactly as the system reports it, untrimmed.
    virtual QString hostName() const = 0;
};
