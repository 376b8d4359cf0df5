/*
 * Confines a page's file reads by comparing real paths: the constructor resolves the page's folder
 * once, then interceptRequest puts each request it receives to allows and blocks the ones refused.
 * folderOfPage and allows both work on canonical paths, so they must change together or the
 * comparison stops matching.
 */
#include "htmlimport/RZImportLocalFileGuard.h"

#include "foundation/KWLogging.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

RZImportLocalFileGuard::RZImportLocalFileGuard(const QUrl &pageURL, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_folder(folderOfPage(pageURL))
{
}

QString RZImportLocalFileGuard::folderOfPage(const QUrl &pageURL)
{
    if (!pageURL.isLocalFile())
        return {};
    const QFileInfo page(pageURL.toLocalFile());
    return page.isDir() ? page.canonicalFilePath() : page.canonicalPath();
}

bool RZImportLocalFileGuard::allows(const QString &folder, const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return true;
    // A file on another machine (file://server/...) is not the page's.
    if (folder.isEmpty() || !url.isLocalFile())
        return false;
    // Where it really is, links followed; a file that is not there has
    // nothing to show.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (path.isEmpty())
        return false;
    // The closing slash makes the match end at a folder boundary: for /home/a the prefix is
    // /home/a/, so /home/ab/x.png is refused.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(prefix);
}

void RZImportLocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (allows(m_folder, info.requestUrl()))
        return;
    KWLog(QStringLiteral("import: refused a local file outside the page's folder: %1")
              .arg(info.requestUrl().toString()));
    info.block(true);
}
