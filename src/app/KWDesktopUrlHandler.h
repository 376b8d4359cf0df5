#pragma once

#include <QObject>
#include <QUrl>

// Opens what the application hands the desktop (web pages, the help, mail
// to support, folders, attachments) through its helpers, xdg-open and, for
// mail, xdg-email, and tells the user when nothing took it: no browser, no
// mail program, no file manager. Installed for the schemes below by the
// composition root; a handler set later for a scheme (a test's) replaces it.
class KWDesktopUrlHandler : public QObject {
    Q_OBJECT
public:
    static void install();

public slots:
    void open(const QUrl &url);

private:
    using QObject::QObject;
    static void tellNotOpened(const QUrl &url);
};
