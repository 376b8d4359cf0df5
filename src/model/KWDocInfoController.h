#pragma once

#include "model/KWDocInfoPaneModel.h"
#include "platform/NotificationToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class RZPDFDocument;
namespace platform {
struct Notification;
}

// A document's metadata over its engine document's information dictionary
// (title, author, subject, keywords, creator, producer and the two dates),
// with the stamps for new blank documents and for every save. Nothing is
// kept here: every value is read from and written to the engine document at
// once. The application-wide instance feeds the Document Info pane, which
// fills itself on `loaded` and refreshes its page fields on
// `pageInfoChanged`; each document also has one of its own.
// Main thread only.
class KWDocInfoController : public QObject, public KWDocInfoPaneModel {
    Q_OBJECT
public:
    explicit KWDocInfoController(QObject *parent = nullptr);
    ~KWDocInfoController() override;

    RZPDFDocument *document() const { return m_document.data(); }
    // Stores the document (or none) and reloads.
    void setDocument(RZPDFDocument *document);
    // Tells the pane to read the values again.
    void documentLoaded();

    // The page the document view reports as its first page in view.
    quint64 startingPageInView() const { return m_startingPageInView; }
    void setStartingPageInView(quint64 index) { m_startingPageInView = index; }

    // Sets one entry (a null value removes it), writes the dictionary back
    // and marks the document changed; no undo.
    void changeDocumentAttribute(const QString &key, const QVariant &value);
    // The six text entries as a pane edited them, merged over the dictionary.
    void setTextEntries(const QString &title, const QString &author, const QString &subject,
                        const QString &keywords, const QString &creator, const QString &producer);

    // Each null without a document.
    QString title() const override;
    void setTitle(const QString &value);
    QString author() const override;
    void setAuthor(const QString &value);
    QString subject() const override;
    void setSubject(const QString &value);
    QString keywords() const override;
    void setKeywords(const QString &value);
    QString application() const override;
    QString producer() const override;
    // A date, or null when there is none or it cannot be read.
    QVariant created() const;
    QVariant modified() const;
    // The length of the document as it would be written now.
    QString fileSize() const override;
    // The current page's size in the user's unit, "w x h"; empty past the
    // last page.
    QString pageSize() const override;
    // Whether the pane may edit the four text fields.
    bool canEditFields() const;

    // --- What the Document Info pane shows ------------------------------------------
    QDateTime createdDate() const override { return created().toDateTime(); }
    QDateTime modifiedDate() const override { return modified().toDateTime(); }
    qint64 pageCount() const override;
    bool canModify() const override { return canEditFields(); }
    void setEntries(const Entries &entries) override;

    // A length in points as text in the user's measurement unit; empty for
    // an unknown unit.
    static QString formatUnits(float length);

    // Empty text entries, the product as creator and producer, both dates now.
    static void blankDocument(RZPDFDocument *document);
    // Creator, producer and creation date kept or filled in; ModDate now.
    static void prepareToSave(RZPDFDocument *document);

signals:
    void loaded();
    void pageInfoChanged();

private:
    void startingPageInViewDidChange(const platform::Notification &note);
    QVariantMap attributes() const;
    QString stringEntry(const QString &key) const;
    QVariant dateEntry(const QString &key) const;

    QPointer<RZPDFDocument> m_document;
    quint64 m_startingPageInView = 0;
    platform::NotificationToken m_startingPageObserver;
};
