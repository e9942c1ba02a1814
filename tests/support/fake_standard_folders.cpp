/*
 * Maps each standard folder to a path under one temporary directory.
 */
#include "support/fake_standard_folders.h"

#include <QDir>

// path() reads m_root, which is declared before these members and so already exists when they are
// set.
FakeStandardFolders::FakeStandardFolders()
    : m_support(path(QStringLiteral("support/Tovaro"))),
      m_downloads(path(QStringLiteral("Downloads"))), m_documents(path(QStringLiteral("Documents")))
{}

QString FakeStandardFolders::path(const QString &relative) const
{
    return QDir(m_root.path()).filePath(relative);
}
