#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class QUrl;

// Keeps what an imported page reads from this computer to the page's own
// folder and the folders below it: a local page shows its own pictures and
// styles, but a file it frames, embeds or loads from anywhere else on the
// disk never reaches the PDF. A page from the web reads no local file.
// Links are followed before the check, so one inside the folder cannot
// lead out of it.
class RZImportLocalFileGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // `pageURL`: the page being imported.
    explicit RZImportLocalFileGuard(const QUrl &pageURL, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The folder whose files a page at `pageURL` may read; empty for a page
    // that is not a local file.
    static QString folderOfPage(const QUrl &pageURL);
    // Whether a page whose folder is `folder` may load `url`.
    static bool allows(const QString &folder, const QUrl &url);

private:
    QString m_folder;
};
