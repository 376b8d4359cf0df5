/*
 * Builds a tabbed dialog and derives the state of its OK button from the tab in front. Edits and
 * tab switches run fieldChanged, which applies the validity test of that tab alone. Callers give
 * the document with setDocument first, because the file tab turns relative paths into absolute
 * ones against that document's folder. They then preset a target with one of the setters, show the
 * dialog, and read the result through isPage, isURL or isFile and the matching getter.
 */
#include "editing/RZSetLinkViewController.h"

#include "editing/RZAttachFileViewController.h"
#include "foundation/RZLocalizedString.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The field has no validator, so it accepts any text; the getters turn what is not a number into
// 0, which the validity tests refuse. The parent owns the field.
QLineEdit *numberField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

} // namespace

RZSetLinkViewController::RZSetLinkViewController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZSetLinkViewController"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Link")));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("linkTabs"));

    auto *pageTab = new QWidget(m_tabs);
    auto *pageForm = new QFormLayout(pageTab);
    m_pageField = numberField(pageTab, "pageNumberTextField");
    pageForm->addRow(RZLocalizedString(QStringLiteral("Page:")), m_pageField);
    m_tabs->addTab(pageTab, RZLocalizedString(QStringLiteral("Page")));

    auto *urlTab = new QWidget(m_tabs);
    auto *urlForm = new QFormLayout(urlTab);
    m_urlField = new QLineEdit(urlTab);
    m_urlField->setObjectName(QStringLiteral("urlTextField"));
    m_urlField->setPlaceholderText(QStringLiteral("https://www.example.com"));
    urlForm->addRow(RZLocalizedString(QStringLiteral("URL:")), m_urlField);
    m_tabs->addTab(urlTab, RZLocalizedString(QStringLiteral("URL")));

    auto *fileTab = new QWidget(m_tabs);
    auto *fileForm = new QFormLayout(fileTab);
    m_fileName = new QLabel(fileTab);
    m_fileName->setObjectName(QStringLiteral("filenameTextField"));
    m_browse = new QPushButton(RZLocalizedString(QStringLiteral("Choose…")), fileTab);
    m_browse->setObjectName(QStringLiteral("browserFileButton"));
    m_filePageField = numberField(fileTab, "filePageNumberTextField");
    fileForm->addRow(RZLocalizedString(QStringLiteral("File:")), m_fileName);
    fileForm->addRow(QString(), m_browse);
    fileForm->addRow(RZLocalizedString(QStringLiteral("Page:")), m_filePageField);
    m_tabs->addTab(fileTab, RZLocalizedString(QStringLiteral("File")));
    layout->addWidget(m_tabs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    // Wide enough for a usual web address to be read whole.
    m_urlField->setMinimumWidth(m_urlField->fontMetrics().averageCharWidth() * 70);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &RZSetLinkViewController::browseFiles);
    // Connected only after the tabs, the fields and m_ok exist, because fieldChanged uses them
    // all. Adding the first tab already emits currentChanged, which would otherwise reach a null
    // m_ok.
    for (QLineEdit *field : {m_pageField, m_urlField, m_filePageField})
        connect(field, &QLineEdit::textChanged, this, &RZSetLinkViewController::fieldChanged);
    connect(m_tabs, &QTabWidget::currentChanged, this, &RZSetLinkViewController::fieldChanged);
    prepare();
}

void RZSetLinkViewController::prepare()
{
    // The file is forgotten before the page text is set: a changed text runs fieldChanged at once,
    // and that must already find no file selected.
    m_fileName->clear();
    m_filePath.clear();
    m_relativePath.clear();
    m_filePageField->setText(QStringLiteral("1"));
}

// Only stores the values; OK follows at the next fieldChanged, which showEvent runs at the latest
// when the dialog appears.
void RZSetLinkViewController::setDocument(const QString &documentPath, int pageCount)
{
    m_documentPath = documentPath;
    m_pageCount = pageCount;
}

// For "/docs/a/x.pdf" this gives "/docs/a". An unsaved document gives an empty string, which
// callers take as "no folder to resolve against".
QString RZSetLinkViewController::documentFolder() const
{
    return m_documentPath.isEmpty() ? QString() : QFileInfo(m_documentPath).absolutePath();
}

// Runs at every showing, so the file tab follows a document that was saved since the last time,
// and OK reflects values set while the dialog was hidden.
void RZSetLinkViewController::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A file link is kept relative to the document's folder: it needs one.
    const bool saved = !m_documentPath.isEmpty();
    m_browse->setEnabled(saved);
    if (!saved) {
        m_fileName->setText(RZLocalizedString(QStringLiteral("Save this document first")));
        m_fileName->setStyleSheet(QStringLiteral("color: red"));
    } else {
        m_fileName->setStyleSheet(QString());
    }
    fieldChanged();
}

// Takes the number as shown, counted from 1, unlike setFilePageNumber. The closing fieldChanged is
// needed because setText and setCurrentIndex emit nothing when the value stays the same.
void RZSetLinkViewController::setPageNumber(int pageNumber)
{
    m_pageField->setText(QString::number(pageNumber));
    m_urlField->clear();
    m_tabs->setCurrentIndex(0);
    m_pageField->setFocus();
    fieldChanged();
}

void RZSetLinkViewController::setURLString(const QString &url)
{
    m_pageField->setText(QStringLiteral("1"));
    m_urlField->setText(url);
    m_tabs->setCurrentIndex(1);
    m_urlField->setFocus();
    fieldChanged();
}

// Keeps both forms of the path. With the document in "/docs/a", "../b/x.pdf" gives the file path
// "/docs/b/x.pdf"; a path that is already absolute stays as it is. Without a document folder the
// path is only cleaned. An empty argument clears the selection and disables OK.
void RZSetLinkViewController::setRelativeFileURLString(const QString &relativePath)
{
    m_relativePath = relativePath;
    m_filePath.clear();
    if (!relativePath.isEmpty()) {
        const QString folder = documentFolder();
        m_filePath = QDir::cleanPath(folder.isEmpty() ? relativePath : QDir(folder).absoluteFilePath(relativePath));
    }
    m_fileName->setText(relativePath);
    m_tabs->setCurrentIndex(2);
    m_ok->setEnabled(!relativePath.isEmpty());
}

// The argument counts from 0 but filePageNumber() returns the shown number: passing 4 shows "5"
// and reads back as 5, so a caller must subtract 1 to get its index again.
void RZSetLinkViewController::setFilePageNumber(int pageNumber)
{
    m_filePageField->setText(QString::number(pageNumber + 1));
    m_tabs->setCurrentIndex(2);
    m_filePageField->setFocus();
    fieldChanged();
}

bool RZSetLinkViewController::isPage() const
{
    return m_tabs->currentIndex() == 0;
}

bool RZSetLinkViewController::isURL() const
{
    return m_tabs->currentIndex() == 1;
}

bool RZSetLinkViewController::isFile() const
{
    return m_tabs->currentIndex() == 2;
}

// toInt gives 0 for empty text, for text such as "3a" and for numbers too large for an int, so 0
// stands for "no usable number".
int RZSetLinkViewController::pageNumber() const
{
    return m_pageField->text().trimmed().toInt();
}

int RZSetLinkViewController::filePageNumber() const
{
    return m_filePageField->text().trimmed().toInt();
}

QString RZSetLinkViewController::URLString() const
{
    return m_urlField->text();
}

// m_pageCount is 0 until setDocument is called, so until then no page number passes.
bool RZSetLinkViewController::isPageNumberValid() const
{
    const int n = pageNumber();
    return n >= 1 && n <= m_pageCount;
}

// There is no upper limit here, as only the page count of this document is known, not that of the
// linked file.
bool RZSetLinkViewController::isFilePageNumberValid() const
{
    return filePageNumber() > 0;
}

bool RZSetLinkViewController::isURLValid(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const int colon = text.indexOf(QLatin1Char(':'));
    if (!url.isValid() || url.scheme().isEmpty() || colon <= 0)
        return false;
    const QString specifier = text.mid(colon + 1);
    if (specifier.startsWith(QLatin1String("//")))
        return !url.host().isEmpty();
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("mailto") && specifier.contains(QLatin1Char('@')))
        || scheme == QLatin1String("tel");
}

// A bad value on a hidden tab does not block OK. Tab numbers follow the order of the addTab calls
// in the constructor, as in isPage, isURL and isFile, so reordering tabs means changing all of
// these.
void RZSetLinkViewController::fieldChanged()
{
    switch (m_tabs->currentIndex()) {
    case 0: m_ok->setEnabled(isPageNumberValid()); break;
    case 1: m_ok->setEnabled(isURLValid(URLString())); break;
    case 2: m_ok->setEnabled(isFileSelected() && isFilePageNumberValid()); break;
    default: break;
    }
}

void RZSetLinkViewController::browseFiles()
{
    // The button is disabled for an unsaved document, but this method is public and can be called
    // without it.
    const QString folder = documentFolder();
    if (folder.isEmpty())
        return;
    // The panel starts in the folder of the file chosen before, or else in the document's. The
    // callback holds its own copy of the folder, so the relative path is built from the folder
    // that was current when the panel opened. A new file starts at page 1; fieldChanged is called
    // explicitly because setting "1" over "1" emits no signal.
    RZAttachFileViewController::openPanel(
        this, QStringLiteral("linkFilePanel"), m_filePath.isEmpty() ? folder : QFileInfo(m_filePath).absolutePath(),
        QStringLiteral("PDF (*.pdf *.PDF)"), false, RZLocalizedString(QStringLiteral("Select")),
        [this, folder](const QString &chosen) {
            setRelativeFileURLString(QDir(folder).relativeFilePath(chosen));
            m_filePageField->setText(QStringLiteral("1"));
            fieldChanged();
        });
}
