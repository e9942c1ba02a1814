#pragma once

#include "facilities/standard_folders.h"

#include <QTemporaryDir>

// Folders under a temporary directory that disappears with the fixture, so no test writes
// into a real home. None of them exists until the code under test creates it.
class FakeStandardFolders : public StandardFolders
{
public:
    FakeStandardFolders();

    // The temporary directory that holds every folder.
    QString root() const { return m_root.path(); }
    QString path(const QString &relative) const;

    void setHostName(const QString &hostName) { m_hostName = hostName; }
    void setApplicationSupportFolder(std::optional<QString> folder) { m_support = folder; }
    void setDownloadsFolder(std::optional<QString> folder) { m_downloads = folder; }
    void setDocumentsFolder(std::optional<QString> folder) { m_documents = folder; }

    std::optional<QString> applicationSupportFolder() const override { return m_support; }
    std::optional<QString> downloadsFolder() const override { return m_downloads; }
    std::optional<QString> documentsFolder() const override { return m_documents; }
    QString hostName() const override { return m_hostName; }

private:
    QTemporaryDir m_root;
    QString m_hostName = QStringLiteral("test-host");
    std::optional<QString> m_support;
    std::optional<QString> m_downloads;
    std::optional<QString> m_documents;
};
