#pragma once

#include "platform/Error.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The application as scripts see it (/app): opening documents, with a
// password when they need one, and listing the open ones.
class RZScriptApplicationObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.Application")
    Q_PROPERTY(QString name READ name)
public:
    explicit RZScriptApplicationObject(QObject *parent = nullptr);
    QString name() const;

public slots:
    // Opens the file (or finds it open) and answers its document once it is
    // ready (a converted file when its conversion ended); the password,
    // when given, unlocks it once and is wiped. What the window would ask
    // is refused instead: a missing or wrong password (-1723), a damaged
    // file that opens only after repair (259).
    QDBusObjectPath open(const QString &path, const QString &password);
    QList<QDBusObjectPath> documents();
    // Makes a new document of the web page or local HTML file at `url` and
    // the pages it links to, showing the import's progress; answers the
    // document once its window is open. Options: "topMargin",
    // "leftMargin", "bottomMargin", "rightMargin" (points), "maxPages",
    // "levels", "followOption" (0 under the start address, 1 the same host
    // or local files, 2 any). A cancelled import answers -128.
    QDBusObjectPath importHTML(const QString &url, const QVariantMap &options);
    // Recognises the text of the PDF files (paths or file URLs) one after
    // another in the batch window, each saved over itself; false, leaving
    // the window's list alone, while a batch runs. Over the bus the answer
    // comes when the batch ends: true when every file was recognised and
    // saved, otherwise an error with a line for each file that was not,
    // saying why (-128 when the batch was cancelled, -61 otherwise).
    bool batchOCR(const QStringList &files);

private:
    // The error answering `call` for a file that could not be opened.
    static QDBusMessage refusal(const QDBusMessage &call, const QString &path, const platform::Error &error);
};
