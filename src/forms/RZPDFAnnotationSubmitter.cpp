/*
 * Carries one submission of a form from the click on its submit button to the server's answer or a
 * mail message. The function install hands to the scripts makes one submitter per click, a child
 * of the view, and starts doSubmit. Control then runs through submitFormData and submitForm to
 * either mail or performHTMLSubmit, with replyFinished closing the web path. The modal alerts on
 * the way can run other code, so the view and the reply are held by guarded pointers and tested
 * again. A step that finishes the submission does so through end, which sets m_finished and emits
 * finished.
 */
#include "forms/RZPDFAnnotationSubmitter.h"

#include "forms/KWSubmitSheetViewController.h"
#include "forms/RZPDFDocDisplayScripts.h"
#include "foundation/KWAppName.h"
#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReply.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/FileWriting.h"
#include "platform/UserDefaults.h"
#include "platformwindow/ProgressSheet.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QXmlStreamWriter>

namespace {

const QString allowedKey = QStringLiteral("allowedSubmitURLs");
// 16 * 1024 * 1024 is 16777216 bytes, shown to the user as 16 MB.
qint64 s_replyLimit = 16 * 1024 * 1024;

std::function<void(const QString &)> &htmlOpener()
{
    static std::function<void(const QString &)> open = [](const QString &path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

std::function<void(const QString &)> &pdfOpener()
{
    // Empty until setOpeners supplies one, so it has to be tested before it is called.
    static std::function<void(const QString &)> open;
    return open;
}

RZPDFAnnotationWidget *asField(const RZPDFImprintPtr &imprint)
{
    return dynamic_cast<RZPDFAnnotationWidget *>(imprint.get());
}

std::shared_ptr<KWPDFAnnotationWidgetButtonSubmit> submitOf(const RZPDFImprintPtr &imprint)
{
    // Null for any imprint that is not a form field, and the cast below gives null for a field
    // that is not a submit button. Callers need just the one test.
    const RZPDFAnnotationWidget *field = asField(imprint);
    return field ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(field->pdfWidget()) : nullptr;
}

QString origin(const QUrl &url)
{
    // Builds scheme, host and port as one comparable text. The default port is written out, so an
    // https URL without a port equals the same URL with :443; any other scheme falls back to 80.
    return url.scheme() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// The scheme as written (case matters: "HTTP:" is not supported).
QString writtenScheme(const QString &target)
{
    // The colon must stand after at least one character, so a target without a colon, or one
    // starting with it, has no scheme and ends in the "not supported" alert.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    return colon > 0 ? target.left(colon) : QString();
}

} // namespace

void RZPDFAnnotationSubmitter::install()
{
    KWSubmitSheetViewController::install();
    RZPDFDocDisplayScripts::setSubmitter([](RZPDFDocDisplay &view, const RZPDFImprintPtr &button) {
        // One submission per view at a time: a new one replaces the last.
        for (auto *old : view.findChildren<RZPDFAnnotationSubmitter *>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        // Owned by the view through its constructor. It is not deleted when it ends, but by the
        // next submission or along with the view.
        auto *submitter = new RZPDFAnnotationSubmitter(view, button);
        submitter->doSubmit();
    });
}

void RZPDFAnnotationSubmitter::setOpeners(std::function<void(const QString &)> html,
                                          std::function<void(const QString &)> pdf)
{
    // An empty html function keeps the current opener, while an empty pdf function does clear the
    // PDF one.
    if (html)
        htmlOpener() = std::move(html);
    pdfOpener() = std::move(pdf);
}

void RZPDFAnnotationSubmitter::setReplyLimit(qint64 bytes)
{
    // Read afresh at each use, so a change also counts for a submission already under way.
    s_replyLimit = bytes;
}

QStringList RZPDFAnnotationSubmitter::allowedSubmitURLs()
{
    QStringList urls;
    for (const QVariant &v : platform::UserDefaults::standardUserDefaults().arrayForKey(allowedKey))
        urls.append(v.toString());
    return urls;
}

RZPDFAnnotationSubmitter::RZPDFAnnotationSubmitter(RZPDFDocDisplay &view, const RZPDFImprintPtr &button)
    : QObject(&view), m_view(&view), m_button(button)
{
    // The object holds the view and the button weakly: either may go away while a request runs,
    // and the steps then see null instead of a dangling pointer.
    setObjectName(QStringLiteral("RZPDFAnnotationSubmitter"));
}

RZPDFAnnotationSubmitter::~RZPDFAnnotationSubmitter()
{
    // Set before the abort, so that if the abort leads to replyFinished, that ends quietly instead
    // of raising an alert from a dying object.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    delete m_progress;
}

int RZPDFAnnotationSubmitter::flags() const
{
    // A button that is gone or is no submit button gives 0, which submitFormData treats as an
    // unsupported method.
    const auto submit = submitOf(m_button.lock());
    return submit ? submit->flags() : 0;
}

int RZPDFAnnotationSubmitter::programFlags() const
{
    const auto submit = submitOf(m_button.lock());
    return submit ? submit->LedrinFlags() : 0;
}

QString RZPDFAnnotationSubmitter::target() const
{
    const auto submit = submitOf(m_button.lock());
    return submit ? submit->submitURLString() : QString();
}

void RZPDFAnnotationSubmitter::alert(const QString &message, const QString &informative)
{
    platform::Alert a;
    a.messageText = message;
    a.informativeText = informative;
    a.buttons = {RZLocalizedString(QStringLiteral("OK"))};
    // Returns once the user has answered. Without a view the alert simply has no parent window.
    a.runModal(m_view ? m_view->window() : nullptr);
}

void RZPDFAnnotationSubmitter::end()
{
    m_finished = true;
    if (m_progress) {
        // The sheet lets go of m_sending before it finishes, as m_sending is a member and lives
        // only as long as this object.
        m_progress->setProgress(nullptr);
        m_progress->finish();
    }
    emit finished();
}

// --- Steps -----------------------------------------------------------------------------------------------------

void RZPDFAnnotationSubmitter::doSubmit()
{
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    if (!document)
        return end();
    RZPDFImprintPtr first;
    // The required fields are checked before anything is built or sent. The user may still submit
    // with gaps, so this is a question and not a barrier.
    if (RZPDFDocumentForms::formFieldRequiredAndNotFilled(*document, &first) && first) {
        platform::Alert a;
        a.messageText = RZLocalizedString(QStringLiteral("This document has form fields that are required but not yet filled."));
        a.informativeText = RZLocalizedString(QStringLiteral("The first field not filled is named:")) + first->fieldName();
        a.buttons = {RZLocalizedString(QStringLiteral("Submit")), RZLocalizedString(QStringLiteral("Go to Page")),
                     RZLocalizedString(QStringLiteral("Cancel"))};
        a.cancelButton = 2;
        const int answer = a.runModal(m_view->window());
        // Answers count the buttons from 0: Submit goes on, Go to Page and Cancel both end the
        // submission. The view is tested again because the alert ran in between.
        if (answer == 1 && m_view)
            m_view->navigation().gotoPageNo(document->pageIndexOfImprint(first.get()));
        if (answer != 0)
            return end();
    }
    submitFormData();
}

void RZPDFAnnotationSubmitter::submitFormData()
{
    // At least one of the three bits must be set, a mask of 4 + 0x20 + 0x100 = 0x124. Flags of 8
    // (GET alone) are turned down, flags of 12 (GET with ExportFormat) pass.
    if (!(flags() & (ExportFormat | XFDF | SubmitPDF))) {
        alert(RZLocalizedString(QStringLiteral("Unable To Submit Form")),
              RZLocalizedString(QStringLiteral("Ledrin does not support this submission method. Please contact Ledrin support.")));
        return end();
    }
    submitForm();
}

void RZPDFAnnotationSubmitter::submitForm()
{
    const QString to = target();
    const QString scheme = writtenScheme(to);
    // Strict parsing makes a malformed target invalid instead of letting QUrl repair it, so the
    // address the user is asked about is the one that was written.
    const QUrl url(to, QUrl::StrictMode);
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid() && !url.host().isEmpty()) {
        if (!askForAddress(url))
            return end();
        // From here on m_origin is the address the user agreed to; performHTMLSubmit sends to it
        // and redirected measures redirects against it.
        m_origin = url;
        // After the alert has gone.
        QTimer::singleShot(1, this, &RZPDFAnnotationSubmitter::performHTMLSubmit);
        return;
    }
    // "mailto:" has 7 characters, so mid(7) leaves the recipient with any "?" fields behind it.
    if (scheme == QLatin1String("mailto"))
        return mail(to.mid(7));
    alert(RZLocalizedString(QStringLiteral("Unable To Submit Form")),
          RZLocalizedString(QStringLiteral("URL scheme of '%1' is not supported.")).arg(scheme));
    end();
}

bool RZPDFAnnotationSubmitter::askForAddress(const QUrl &url)
{
    // The whole address is compared as text, query included. Allowing one page of a server does
    // not allow another page of it.
    const QString address = url.toString();
    QStringList allowed = allowedSubmitURLs();
    if (allowed.contains(address))
        return true;
    platform::Alert a;
    a.messageText = RZLocalizedString(QStringLiteral("Submit Form Data via Internet"));
    a.informativeText =
        RZLocalizedString(QStringLiteral("Ledrin will submit data from this form via the Internet to this URL:\r\r%1\r"))
            .arg(address);
    a.buttons = {RZLocalizedString(QStringLiteral("Submit")), RZLocalizedString(QStringLiteral("Always Allow This URL")),
                 RZLocalizedString(QStringLiteral("Cancel"))};
    // Answer 0 allows this one time, 1 also stores the address for later submissions, and any
    // other answer refuses. The caller has to stop on false.
    const int answer = a.runModal(m_view ? m_view->window() : nullptr);
    if (answer == 1) {
        allowed.append(address);
        platform::UserDefaults::standardUserDefaults().setObject(allowedKey, allowed);
    }
    return answer == 0 || answer == 1;
}

void RZPDFAnnotationSubmitter::performHTMLSubmit()
{
    if (!m_view)
        return end();
    QUrl url = m_origin;
    QByteArray body;
    QByteArray type;
    const bool xfdf = flags() & XFDF;
    // XFDF wins over GetMethod: with both flags set the data is posted.
    const bool get = (flags() & GetMethod) && !xfdf; // a GET request has no body for XFDF
    if (xfdf) {
        body = makeXFDFSubmitData();
        type = "application/vnd.adobe.xfdf";
    } else {
        // The encoded pairs are pure ASCII, so narrowing them to Latin-1 loses nothing.
        body = makeHTMLSubmitData(filledFormContents()).toLatin1();
        type = "application/x-www-form-urlencoded";
    }
    // For GET the pairs become the query and replace any query the target already had. They are
    // escaped already, and strict mode keeps those escapes as they are.
    if (get)
        url.setQuery(QString::fromLatin1(body), QUrl::StrictMode);
    KWNetworkRequest request(url);
    // Every redirect is looked at here before it is followed.
    request.setRedirectPolicy(KWNetworkRequest::RedirectPolicy::UserVerified);
    request.setMaximumRedirects(10);
    // A child of the submitter, so it goes when the submitter does.
    m_network = new KWNetworkAccess(this);
    if (get) {
        m_reply = m_network->get(request);
    } else {
        request.setContentType(type);
        request.setContentLength(body.size());
        m_reply = m_network->post(request, body);
    }
    connect(m_reply, &KWNetworkReply::redirected, this, [this](const QUrl &to) {
        // Asked after the network code has returned.
        QTimer::singleShot(0, this, [this, to] { redirected(to); });
    });
    connect(m_reply, &KWNetworkReply::readyRead, this, [this] {
        if (!m_reply)
            return;
        // Reads at most one byte beyond the limit, which is enough to tell a reply that is too
        // large from one that just fits. With a limit of 100 and 90 bytes held, up to 11 more are
        // read, and a total of 101 fails.
        m_body += m_reply->read(std::max<qint64>(0, s_replyLimit + 1 - m_body.size()));
        if (m_body.size() > s_replyLimit) {
            // Marked before the abort, so that replyFinished can name the size as the reason
            // instead of a broken connection.
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &KWNetworkReply::finished, this, &RZPDFAnnotationSubmitter::replyFinished);
    // The sheet follows m_sending, so its Cancel button comes back as the cancelled signal
    // connected below.
    m_sending.restart(0);
    m_sending.setCancellable(true);
    m_progress = new platform::ProgressSheet(&m_sending, m_view->window(), RZLocalizedString(QStringLiteral("Cancel")));
    m_progress->setObjectName(QStringLiteral("RZSubmitProgress"));
    m_progress->setTitle(RZLocalizedString(QStringLiteral("Submitting form…")));
    connect(&m_sending, &platform::Progress::cancelled, this, [this] {
        // Set first, so that the end of the aborted reply counts as the user's wish and shows no
        // failure alert.
        m_cancelled = true;
        if (m_reply)
            m_reply->abort();
    });
    m_progress->present();
}

RZPDFAnnotationSubmitter::Redirect RZPDFAnnotationSubmitter::redirectVerdict(const QUrl &from, const QUrl &to)
{
    const auto web = [](const QUrl &url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    };
    // Leaving https is refused outright, without a question, as is a target without a host or with
    // a scheme other than http and https.
    if (!web(to) || to.host().isEmpty() || (from.scheme() == QLatin1String("https") && to.scheme() != from.scheme()))
        return Redirect::Refuse;
    // Scheme, host and port must all match to follow unasked. Going from http to https on one host
    // is therefore asked about, since both scheme and port differ.
    return origin(from) == origin(to) ? Redirect::Follow : Redirect::Ask;
}

void RZPDFAnnotationSubmitter::redirected(const QUrl &to)
{
    // This runs from a timer, and the reply may have ended since the redirect was announced.
    if (!m_reply)
        return;
    switch (redirectVerdict(m_origin, to)) {
    case Redirect::Refuse:
        // The text doubles as the marker: replyFinished shows it when it is not empty, so it must
        // be set before the abort.
        m_refused = RZLocalizedString(QStringLiteral("The server sent the form on to an address it may not go to: %1"))
                        .arg(to.toString());
        m_reply->abort();
        return;
    case Redirect::Ask:
        // Another server: the user said yes to the first one only.
        if (!askForAddress(to)) {
            m_cancelled = true;
            if (m_reply)
                m_reply->abort();
            return;
        }
        // Later redirects are judged against the newly allowed server. When a redirect is merely
        // followed the origin is the same, so m_origin can stay.
        m_origin = to;
        break;
    case Redirect::Follow:
        break;
    }
    // Tested again because the question may have been open while the reply ended. The request
    // waits at the redirect until this call.
    if (m_reply)
        m_reply->followRedirect();
}

void RZPDFAnnotationSubmitter::replyFinished()
{
    KWNetworkReply *reply = m_reply;
    if (!reply)
        return end();
    // Deletion is put off so that the body, status and headers can still be read below. Clearing
    // m_reply at once keeps a late cancel or redirect from touching a finished reply.
    reply->deleteLater();
    m_reply = nullptr;
    if (m_progress)
        m_progress->dismiss();
    // The order of the checks decides what the user is told: a cancelled submission says nothing,
    // and a refused redirect or an oversized reply comes before the general errors, which an abort
    // could cause as well.
    if (m_cancelled)
        return end();
    // Fetches what arrived after the last readyRead, under the same cap of one byte beyond the
    // limit.
    m_body += reply->read(std::max<qint64>(0, s_replyLimit + 1 - m_body.size()));
    const QString failed = RZLocalizedString(QStringLiteral("Form Submit Failed"));
    if (!m_refused.isEmpty()) {
        alert(failed, m_refused);
        return end();
    }
    // The flag covers an abort during reading, the size covers a last piece that only arrived with
    // the read above.
    if (m_tooLarge || m_body.size() > s_replyLimit) {
        alert(failed, RZLocalizedString(QStringLiteral("The reply of the server is larger than %1 MB.")).arg(s_replyLimit / 1048576.0));
        return end();
    }
    const int status = reply->httpStatus();
    if (!reply->hasHttpStatus()) {
        // No reply at all: the connection failed.
        alert(failed, reply->errorString());
        return end();
    }
    // Only 200 counts as success; other codes, 204 among them, are reported with their status
    // line.
    if (status != 200) {
        const QString line = QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(reply->reasonPhrase());
        alert(failed, RZLocalizedString(QStringLiteral("Received response of:\r\r%1\r")).arg(line));
        return end();
    }
    QString type = QString::fromLatin1(reply->rawHeader("Content-Type")).toLower();
    // Parameters are cut off before the type is looked up: "Text/HTML; charset=utf-8" becomes
    // "text/html".
    if (const qsizetype semicolon = type.indexOf(QLatin1Char(';')); semicolon >= 0)
        type = type.left(semicolon);
    type = type.trimmed();
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    // HTML and PDF first: here HTML also counts as plain text.
    const bool html = mime.isValid() && mime.inherits(QStringLiteral("text/html"));
    const bool pdf = mime.isValid() && mime.inherits(QStringLiteral("application/pdf"));
    // Only texts count as plain text (here JSON, say, would too).
    const bool text = mime.isValid() && mime.name().startsWith(QLatin1String("text/"))
        && mime.inherits(QStringLiteral("text/plain"));
    if (html || pdf) {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/LedrinXXXXXX.") + (html ? "html" : "pdf"));
        // The file must outlive this function, because the opener gets only its path and another
        // program may read it later.
        file.setAutoRemove(false);
        // The flush is part of the check, as buffered bytes can still fail to reach the disk after
        // write has counted them.
        if (!file.open() || file.write(m_body) != m_body.size() || !file.flush()) {
            alert(failed, file.errorString());
            return end();
        }
        file.close();
        const QString path = file.fileName();
        if (html)
            htmlOpener()(path);
        else if (pdfOpener())
            pdfOpener()(path);
        return end();
    }
    if (text) {
        alert(RZLocalizedString(QStringLiteral("Response to Form Submission")), QString::fromUtf8(m_body));
        return end();
    }
    // Reached by types that are unknown to the MIME database or are neither HTML, PDF nor text.
    // Nothing of the body is shown, just the type.
    alert(RZLocalizedString(QStringLiteral("Unexpected Response")),
          RZLocalizedString(QStringLiteral("Received content of type '%1'. Please contact the form author or Ledrin support."))
              .arg(type));
    end();
}

void RZPDFAnnotationSubmitter::mail(const QString &recipient)
{
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    if (!document)
        return end();
    QString file;
    // Either the sheet's own flag or the standard SubmitPDF flag attaches the whole document;
    // otherwise just the field values go, as a data file.
    if ((programFlags() & KWPDFAnnotationWidgetButtonSubmit::LedrinIncludePDF) || (flags() & SubmitPDF)) {
        platform::Error error;
        file = document->exports().tempFile(&error);
        if (file.isEmpty()) {
            alert(RZLocalizedString(QStringLiteral("Form Submit Failed")), error.localizedDescription());
            return end();
        }
    } else {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/XXXXXXXX"));
        // The folder stays after this function, since the mail message made from the file may need
        // it later.
        folder.setAutoRemove(false);
        const bool xfdf = flags() & XFDF;
        // The display name is the document's, not a path: no separators in it.
        QString name = document->displayName();
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        // A document shown as "a/b" gives "a_b_data.xfdf" for XFDF and "a_b_data.tmp" for the
        // encoded pairs.
        file = folder.filePath(name + (xfdf ? QStringLiteral("_data.xfdf") : QStringLiteral("_data.tmp")));
        const QByteArray data = xfdf ? makeXFDFSubmitData() : makeHTMLSubmitData(filledFormContents()).toUtf8();
        QString why;
        // An invalid folder is caught here, before anything is written into it.
        if (!folder.isValid() || !platform::FileWriting::replaceFile(file, {data}, &why)) {
            alert(RZLocalizedString(QStringLiteral("Form Submit Failed")), why);
            return end();
        }
    }
    // The address as the target names it, up to any fields of its own.
    document->exports().mailFile(file, QUrl::fromPercentEncoding(recipient.section(QLatin1Char('?'), 0, 0).toUtf8()));
    end();
}

// --- Data --------------------------------------------------------------------------------------------------------

RZPDFAnnotationSubmitter::Values RZPDFAnnotationSubmitter::filledFormContents() const
{
    Values values;
    // Runs parallel to values: the entry at one index describes the value at the same index, so
    // both must grow together.
    std::vector<std::pair<int, QString>> keys; // kind and name of each entry
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    if (!document)
        return values;
    for (const RZPDFImprintPtr &field : RZPDFDocumentForms::allWidgets(*document)) {
        const RZPDFImprint::Kind kind = field->kind();
        // Signature fields and other kinds carry no value to send. The cast below relies on this
        // test having let only form fields through.
        if (kind != RZPDFImprint::Kind::WidgetText && kind != RZPDFImprint::Kind::WidgetButton
            && kind != RZPDFImprint::Kind::WidgetChoice)
            continue;
        // A field without a value still gets an entry, with an empty text, and is sent as "name=".
        QVariant value = asField(field)->valueOrNil();
        if (!value.isValid())
            value = QString();
        const std::pair<int, QString> key{int(kind), field->fieldName()};
        // Fields count as the same only if kind and name both match. Text fields A=1, B=2, A=3
        // give A=3, B=2: the first place is kept, the last value wins. A button also named A gets
        // an entry of its own.
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            values.emplace_back(key.second, value);
        } else {
            values[size_t(at - keys.begin())].second = value;
        }
    }
    return values;
}

QString RZPDFAnnotationSubmitter::encodeComponent(const QString &text)
{
    // Letters, digits and "-._~" as they are, everything else (a "%",
    // "+", "&" or "=" the user typed too) as UTF-8 escapes; no escape the
    // user typed is decoded first.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString RZPDFAnnotationSubmitter::makeHTMLSubmitData(const Values &values)
{
    QStringList pairs;
    for (const auto &[name, value] : values) {
        // A list gives one pair for each selected row: rows "x" and "y" of a field "c" become
        // "c=x&c=y". An empty list adds no pair at all.
        const QStringList items = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                            : QStringList{value.toString()};
        for (const QString &item : items)
            pairs.append(encodeComponent(name) + QLatin1Char('=') + encodeComponent(item));
    }
    return pairs.join(QLatin1Char('&'));
}

QByteArray RZPDFAnnotationSubmitter::makeXFDFSubmitData() const
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("xfdf"));
    xml.writeAttribute(QStringLiteral("xmlns:xfdf"), QStringLiteral("http://ns.adobe.com/xfdf/"));
    RZPDFDocument *document = m_view ? m_view->document() : nullptr;
    const QString path = document ? document->filePath() : QString();
    // The attributes written after an empty element belong to it until the next element starts, so
    // each must directly follow its element.
    xml.writeEmptyElement(QStringLiteral("f"));
    // Only the file name is sent, never the folder it lies in; a document not yet saved gives its
    // display name.
    xml.writeAttribute(QStringLiteral("href"), path.isEmpty() ? (document ? document->displayName() : QString())
                                                              : QFileInfo(path).fileName());
    xml.writeEmptyElement(QStringLiteral("ids"));
    const auto engine = document ? document->pdfDocument() : nullptr;
    // The identifiers are raw bytes and go out as upper-case hex: 0A and FF become "0AFF".
    xml.writeAttribute(QStringLiteral("original"), engine ? QString::fromLatin1(engine->originalID().toHex().toUpper()) : QString());
    xml.writeAttribute(QStringLiteral("modified"), engine ? QString::fromLatin1(engine->modifiedID().toHex().toUpper()) : QString());
    xml.writeStartElement(QStringLiteral("fields"));
    for (const auto &[name, value] : filledFormContents()) {
        xml.writeStartElement(QStringLiteral("field"));
        xml.writeAttribute(QStringLiteral("name"), name);
        const QStringList items = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                            : QStringList{value.toString()};
        // Several selected rows become several value elements inside the one field element.
        for (const QString &item : items)
            xml.writeTextElement(QStringLiteral("value"), item);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // The flag changes nothing in the data; it is only noted in the log.
    if (flags() & IncludeAnnotations)
        qInfo("%s does not presently support including annotations in XFDF.", qPrintable(KWAppDelegateAppName));
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}
