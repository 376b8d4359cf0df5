#pragma once

#include "model/RZPDFPage.h"
#include "platform/Progress.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class KWNetworkAccess;
class KWNetworkReply;
class RZPDFDocDisplay;
class RZPDFDocument;

namespace platform {
class ProgressSheet;
}

// Sends a form's values where its submit button says: to an http or https
// address (after the user allowed that address) as URL-encoded pairs or
// XFDF, showing the reply by its type; or to a mail message. The values of
// a form go only where the user agreed: a redirect to another origin asks
// again and an https target is never followed to http. Main thread only.
class RZPDFAnnotationSubmitter : public QObject {
    Q_OBJECT
public:
    // Standard SubmitForm flags read here.
    enum Flag {
        IncludeNoValueFields = 2, ExportFormat = 4, GetMethod = 8, XFDF = 0x20, IncludeAnnotations = 0x80,
        SubmitPDF = 0x100,
    };
    using Values = std::vector<std::pair<QString, QVariant>>;

    RZPDFAnnotationSubmitter(RZPDFDocDisplay &view, const RZPDFImprintPtr &button);
    ~RZPDFAnnotationSubmitter() override;

    // Joins submit buttons of every view (once); the submission of a view
    // lives until the next one of that view.
    static void install();
    void doSubmit();
    // The submission has ended (sent and answered, refused or cancelled).
    bool isFinished() const { return m_finished; }

    // Every field's value by name (a later field of one kind and name wins),
    // a list of texts for several selected rows.
    Values filledFormContents() const;
    // name=value pairs joined with "&", names and values encoded as
    // application/x-www-form-urlencoded (a typed "%41" or "a+b" arrives as typed).
    static QString makeHTMLSubmitData(const Values &values);
    QByteArray makeXFDFSubmitData() const;
    static QString encodeComponent(const QString &text);
    // What becomes of a redirect: followed on the same server, asked for
    // on another, refused from https to anything else or to another scheme.
    enum class Redirect { Follow, Ask, Refuse };
    static Redirect redirectVerdict(const QUrl &from, const QUrl &to);

    // The addresses the user always allows (user defaults "allowedSubmitURLs").
    static QStringList allowedSubmitURLs();
    // Where replies go: an HTML reply to the default browser, a PDF reply
    // into this application.
    static void setOpeners(std::function<void(const QString &)> html, std::function<void(const QString &)> pdf);
    // The most bytes of a reply read (larger ones fail).
    static void setReplyLimit(qint64 bytes);

signals:
    void finished();

private:
    void submitFormData();
    void submitForm();
    bool askForAddress(const QUrl &url);
    void performHTMLSubmit();
    void redirected(const QUrl &url);
    void replyFinished();
    void mail(const QString &recipient);
    void alert(const QString &message, const QString &informative);
    void end();
    int flags() const;
    int programFlags() const;
    QString target() const;

    QPointer<RZPDFDocDisplay> m_view;
    std::weak_ptr<RZPDFImprint> m_button;
    KWNetworkAccess *m_network = nullptr;
    QPointer<KWNetworkReply> m_reply;
    // The one progress sheet of long work, following the sending.
    platform::Progress m_sending;
    QPointer<platform::ProgressSheet> m_progress;
    QUrl m_origin;
    QByteArray m_body;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_tooLarge = false;
    QString m_refused;
};
