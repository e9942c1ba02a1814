#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <typeindex>
#include <vector>

// Names under which the shell registers the platform facilities, in registration order.
namespace FacilityNames {
inline const QString dropTarget = QStringLiteral("drop_target");
inline const QString fileOpenDialog = QStringLiteral("file_open_dialog");
inline const QString standardFolders = QStringLiteral("standard_folders");
inline const QString screenInformation = QStringLiteral("screen_information");
inline const QString systemTray = QStringLiteral("system_tray");
inline const QString windowManagement = QStringLiteral("window_management");
} // namespace FacilityNames

// Holds the platform's facility objects, registered by name in a fixed order, and hands
// them to the application by interface type or by name. One name may carry several
// objects (the drop target and the security-scoped access that goes with it). The registry
// owns what it holds and destroys it in reverse order of registration.
class FacilityRegistry
{
public:
    FacilityRegistry() = default;
    FacilityRegistry(const FacilityRegistry &) = delete;
    FacilityRegistry &operator=(const FacilityRegistry &) = delete;
    ~FacilityRegistry()
    {
        while (!m_entries.empty())
            m_entries.pop_back();
    }

    // Registers facility as an Interface under name.
    template<class Interface> void add(const QString &name, std::unique_ptr<Interface> facility)
    {
        Interface *object = facility.get();
        m_entries.push_back({name, std::type_index(typeid(Interface)), object,
                             std::shared_ptr<Interface>(std::move(facility))});
    }

    // The first facility registered as Interface (under name, when given), or nullptr.
    template<class Interface> Interface *get(const QString &name = {}) const
    {
        for (const auto &entry : m_entries) {
            if (entry.type == std::type_index(typeid(Interface)) &&
                (name.isEmpty() || entry.name == name))
                return static_cast<Interface *>(entry.object);
        }
        return nullptr;
    }

    // Each name once, in order of first registration.
    QStringList names() const
    {
        QStringList result;
        for (const auto &entry : m_entries) {
            if (!result.contains(entry.name))
                result.append(entry.name);
        }
        return result;
    }

private:
    struct Entry
    {
        QString name;
        std::type_index type;
        void *object;
        std::shared_ptr<void> owner;
    };
    std::vector<Entry> m_entries;
};
