/*
 * Finds free names for local file URLs by converting to a path, leaving the numbering to rzstring,
 * and converting back.
 */
#include "foundation/RZURL.h"

#include "foundation/RZStringPaths.h"

#include <QFileInfo>

namespace rzurl {

QUrl kwpdf_uniqueURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    // exists() follows links and is false for a dangling one, so the second test keeps its name
    // counted as taken.
    if (!info.exists() && !info.isSymLink())
        return url;
    return uniqueURLAfterCurrentURL(url, info.isDir());
}

QUrl kwpdf_uniqueURLAfterCurrentURL(const QUrl &url)
{
    return uniqueURLAfterCurrentURL(url, false);
}

QUrl kwpdf_uniqueFolderURLAfterCurrentURL(const QUrl &url)
{
    return uniqueURLAfterCurrentURL(url, true);
}

QUrl uniqueURLAfterCurrentURL(const QUrl &url, bool isFolder)
{
    if (!url.isLocalFile())
        return {};
    const QString path = rzstring::uniquePathAfterCurrentPath(url.toLocalFile(), isFolder);
    return path.isNull() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace rzurl
