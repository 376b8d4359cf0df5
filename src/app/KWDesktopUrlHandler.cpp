#include "app/KWDesktopUrlHandler.h"

#include "foundation/KWDesktopLauncher.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>

void KWDesktopUrlHandler::install()
{
    // Never deleted: Qt asks that a registered handler outlive its
    // registration, which lasts as long as the program.
    static auto *handler = new KWDesktopUrlHandler;
    for (const char *scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), handler, "open");
}

void KWDesktopUrlHandler::open(const QUrl &url)
{
    const bool mail = url.scheme() == QLatin1String("mailto");
    // A plain path where there is no part of the address beyond it; the
    // helpers take either.
    const QString argument =
        url.isLocalFile() && !url.hasFragment() && !url.hasQuery() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    if (!KWDesktopLauncher::start(QLatin1String(mail ? "xdg-email" : "xdg-open"), {argument}, this,
                                  [url] { tellNotOpened(url); }))
        tellNotOpened(url);
}

// The help is a page like any other to the desktop, but the user asked for
// the help, not for some file: the alert speaks of it.
static QString helpPage()
{
    return platform::Bundle::mainBundle().pathForResource(QStringLiteral("index"), QStringLiteral("html"),
                                                          QStringLiteral("help"));
}

void KWDesktopUrlHandler::tellNotOpened(const QUrl &url)
{
    platform::Alert alert;
    if (url.scheme() == QLatin1String("mailto")) {
        alert.messageText = RZLocalizedString(QStringLiteral("The mail program could not be opened."));
        alert.informativeText = RZLocalizedString(QStringLiteral("MailToNotOpenedDetails")).arg(url.path());
    } else if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
        alert.messageText = RZLocalizedString(QStringLiteral("FolderNotShownTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("FolderNotShownDetails")).arg(url.toLocalFile());
    } else if (url.isLocalFile() && url.toLocalFile() == helpPage()) {
        alert.messageText = RZLocalizedString(QStringLiteral("HelpNotOpenedTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("HelpNotOpenedDetails")).arg(url.toLocalFile());
    } else if (url.isLocalFile()) {
        alert.messageText = RZLocalizedString(QStringLiteral("FileNotOpenedTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("FileNotOpenedDetails")).arg(url.toLocalFile());
    } else {
        alert.messageText = RZLocalizedString(QStringLiteral("PageNotOpenedTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("PageNotOpenedDetails")).arg(url.toDisplayString());
    }
    alert.beginSheet(QApplication::activeWindow(), [](int) {});
}
