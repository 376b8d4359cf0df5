#pragma once

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>

class KWDocInfoController;
class RZPDFDocument;

// A document's metadata as scripts see it (…/info): title, author, subject
// and keywords, which a script may set, and the creator application,
// producer, dates (ISO 8601, empty when the file has none), the size the
// file would have if written now and the size of the page in view. Every
// value is read from the document when asked; empty once it is closed.
class RZScriptDocumentInfoObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.DocumentInfo")
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString author READ author WRITE setAuthor)
    Q_PROPERTY(QString subject READ subject WRITE setSubject)
    Q_PROPERTY(QString keywords READ keywords WRITE setKeywords)
    Q_PROPERTY(QString application READ application)
    Q_PROPERTY(QString producer READ producer)
    Q_PROPERTY(QString created READ created)
    Q_PROPERTY(QString modified READ modified)
    Q_PROPERTY(QString fileSize READ fileSize)
    Q_PROPERTY(QString pageSize READ pageSize)
public:
    RZScriptDocumentInfoObject(RZPDFDocument *document, QObject *parent);

    QString title() const;
    void setTitle(const QString &value);
    QString author() const;
    void setAuthor(const QString &value);
    QString subject() const;
    void setSubject(const QString &value);
    QString keywords() const;
    void setKeywords(const QString &value);
    QString application() const;
    QString producer() const;
    QString created() const;
    QString modified() const;
    QString fileSize() const;
    QString pageSize() const;

private:
    // The document's metadata object; null once the document is closed.
    KWDocInfoController *info() const;
    QString read(QString (KWDocInfoController::*get)() const) const;
    void write(void (KWDocInfoController::*set)(const QString &), const QString &value);

    // Held as its base so this header needs only the declaration.
    QPointer<QObject> m_document;
};
