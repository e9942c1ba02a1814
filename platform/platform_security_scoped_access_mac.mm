#include "platform_security_scoped_access.h"

#import <Foundation/Foundation.h>

#include <QHash>
#include <QString>

#include <stdexcept>

// Inside the sandbox a dropped file is reachable only while access to the resource its
// bookmark names is open. The resolved URL is kept so that stopping uses the same object.
struct PlatformSecurityScopedAccess::Resources
{
    QHash<QByteArray, NSURL *> open;
};

PlatformSecurityScopedAccess::PlatformSecurityScopedAccess()
    : m_resources(std::make_unique<Resources>())
{
}

PlatformSecurityScopedAccess::~PlatformSecurityScopedAccess()
{
    for (NSURL *url : std::as_const(m_resources->open)) {
        [url stopAccessingSecurityScopedResource];
        [url release];
    }
}

QCoro::Task<bool> PlatformSecurityScopedAccess::startAccess(QByteArray bookmark)
{
    bool granted = false;
    @autoreleasepool {
        NSData *data = bookmark.toNSData();
        BOOL stale = NO;
        NSError *error = nil;
        NSURL *url = [NSURL URLByResolvingBookmarkData:data
                                               options:NSURLBookmarkResolutionWithSecurityScope
                                         relativeToURL:nil
                                   bookmarkDataIsStale:&stale
                                                 error:&error];
        if (url == nil)
            throw std::runtime_error(
                QString::fromNSString(error.localizedDescription).toStdString());
        granted = [url startAccessingSecurityScopedResource];
        if (granted) {
            if (NSURL *previous = m_resources->open.take(bookmark)) {
                [previous stopAccessingSecurityScopedResource];
                [previous release];
            }
            m_resources->open.insert(bookmark, [url retain]);
        }
    }
    co_return granted;
}

QCoro::Task<> PlatformSecurityScopedAccess::stopAccess(QByteArray bookmark)
{
    if (NSURL *url = m_resources->open.take(bookmark)) {
        [url stopAccessingSecurityScopedResource];
        [url release];
    }
    co_return;
}
