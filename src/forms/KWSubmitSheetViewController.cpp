/*
 * Lets the user choose where a submit button sends its form: to an e-mail address or a URL, with
 * two options. install() registers an object editor that opens the sheet for submit buttons and
 * declines other objects. editInDialogForView() fills the window's one sheet from the button,
 * connects a handler for this edit and opens it without waiting. When the sheet is accepted, that
 * handler builds the target and flags and stores them through a form-field property edit.
 */
#include "forms/KWSubmitSheetViewController.h"

#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButtonSubmit.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFFormFieldPropertyEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "view/RZPDFDocDisplay.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gives null for a null object, for one that is not a form widget and for a widget of another
// kind, so callers need only one test.
std::shared_ptr<KWPDFAnnotationWidgetButtonSubmit> submitActionOf(const RZPDFImprintPtr &imprint)
{
    const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(imprint.get());
    return field ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButtonSubmit>(field->pdfWidget()) : nullptr;
}

} // namespace

KWSubmitSheetViewController::KWSubmitSheetViewController(QWidget *window) : QDialog(window)
{
    setObjectName(QStringLiteral("KWSubmitSheetWindowController"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Submit Form")));
    setWindowModality(Qt::WindowModal);
    auto *grid = new QGridLayout;
    m_emailButton = new QRadioButton(RZLocalizedString(QStringLiteral("E-mail:")), this);
    m_emailButton->setObjectName(QStringLiteral("emailButton"));
    m_urlButton = new QRadioButton(RZLocalizedString(QStringLiteral("URL:")), this);
    m_urlButton->setObjectName(QStringLiteral("urlButton"));
    m_emailField = new QLineEdit(this);
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_urlField = new QLineEdit(this);
    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_emailField->setMinimumWidth(280);
    grid->addWidget(m_emailButton, 0, 0);
    grid->addWidget(m_emailField, 0, 1);
    grid->addWidget(m_urlButton, 1, 0);
    grid->addWidget(m_urlField, 1, 1);
    m_includePDF = new QCheckBox(RZLocalizedString(QStringLiteral("Include PDF")), this);
    m_includePDF->setObjectName(QStringLiteral("includePDFCheckbox"));
    m_includeIDTitle = new QCheckBox(RZLocalizedString(QStringLiteral("Include ID and title")), this);
    m_includeIDTitle->setObjectName(QStringLiteral("includeIDTitleCheckbox"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_includePDF);
    layout->addWidget(m_includeIDTitle);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_emailButton, &QRadioButton::clicked, this, [this] { setSubmitType(1); });
    // The clicked signal comes from the user and not from setChecked(), so checking a button in
    // code does not come back through setSubmitType().
    connect(m_urlButton, &QRadioButton::clicked, this, [this] { setSubmitType(2); });
    // Clicking into a field chooses its kind.
    m_emailField->installEventFilter(this);
    m_urlField->installEventFilter(this);
}

bool KWSubmitSheetViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The press itself chooses, not only the focus it brings: a field of a
    // sheet the window system has not made active yet takes the focus
    // without hearing of it until the sheet is activated.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        m_emailButton->setChecked(watched == m_emailField);
        m_urlButton->setChecked(watched == m_urlField);
    }
    return QDialog::eventFilter(watched, event);
}

int KWSubmitSheetViewController::submitType() const
{
    // The result is 1 for e-mail, 2 for URL and 0 while neither is chosen; the handler that saves
    // the target treats everything but 1 as a URL.
    return m_emailButton->isChecked() ? 1 : m_urlButton->isChecked() ? 2 : 0;
}

void KWSubmitSheetViewController::setSubmitType(int type)
{
    m_emailButton->setChecked(type == 1);
    // Any type other than 1 selects the URL. The focus this line's successor moves also reaches
    // eventFilter(), which checks the same button again.
    m_urlButton->setChecked(type != 1);
    (type == 1 ? m_emailField : m_urlField)->setFocus();
}

QString KWSubmitSheetViewController::email() const
{
    return m_emailField->text();
}

void KWSubmitSheetViewController::setEmail(const QString &email)
{
    m_emailField->setText(email);
}

QString KWSubmitSheetViewController::URLString() const
{
    return m_urlField->text();
}

void KWSubmitSheetViewController::setURLString(const QString &url)
{
    m_urlField->setText(url);
}

bool KWSubmitSheetViewController::includePDF() const
{
    return m_includePDF->isChecked();
}

bool KWSubmitSheetViewController::includeIDTitle() const
{
    return m_includeIDTitle->isChecked();
}

void KWSubmitSheetViewController::install()
{
    static bool installed = false;
    // Repeated calls must not register the editor a second time.
    if (installed)
        return;
    installed = true;
    RZPDFDocDisplayLinksAndFiles::addObjectEditor([](RZPDFDocDisplay &view, const RZPDFImprintPtr &imprint) {
        // False leaves the object unhandled; true says that the sheet has taken it.
        if (!submitActionOf(imprint))
            return false;
        editInDialogForView(view, imprint);
        return true;
    });
}

void KWSubmitSheetViewController::editInDialogForView(RZPDFDocDisplay &view, const RZPDFImprintPtr &button)
{
    const auto submit = submitActionOf(button);
    QWidget *window = view.window();
    if (!submit || !window)
        return;
    // Each window keeps one sheet as its direct child and uses it again, which is how the last
    // entries survive between edits. The window owns it.
    auto *sheet = window->findChild<KWSubmitSheetViewController *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sheet)
        sheet = new KWSubmitSheetViewController(window);
    // Without a target the sheet keeps what it showed last.
    const QString target = submit->submitURLString();
    // The prefix has seven characters, so "mailto:forms" shows as "forms", and the handler below
    // puts the prefix back. The match is case-sensitive; a target with any other beginning is
    // shown whole as a URL. The field not in use is cleared.
    if (target.startsWith(QLatin1String("mailto:"))) {
        sheet->setURLString(QString());
        sheet->setEmail(target.mid(7));
        sheet->setSubmitType(1);
    } else if (!target.isEmpty()) {
        sheet->setEmail(QString());
        sheet->setURLString(target);
        sheet->setSubmitType(2);
    }
    // open() returns at once, so the view or the button may be gone by the time the sheet closes.
    // The handler holds neither alive and checks both.
    QPointer<RZPDFDocDisplay> owner(&view);
    std::weak_ptr<RZPDFImprint> weak = button;
    // The sheet is shared, so the handler of the previous edit has to go first; otherwise
    // accepting this edit would also write to the earlier button.
    QObject::disconnect(sheet, &QDialog::finished, nullptr, nullptr);
    connect(sheet, &QDialog::finished, sheet, [sheet, owner, weak](int result) {
        // A button that has been destroyed locks to null, which submitActionOf() turns into null,
        // and the edit is dropped.
        const auto submit = submitActionOf(weak.lock());
        if (result != QDialog::Accepted || !submit || !owner)
            return;
        const QString target = sheet->submitType() == 1 ? QStringLiteral("mailto:") + sheet->email() : sheet->URLString();
        // The first flag is set whatever the user picks, and each ticked box adds its own.
        const int flags = KWPDFAnnotationWidgetButtonSubmit::LedrinAlways
            | (sheet->includePDF() ? KWPDFAnnotationWidgetButtonSubmit::LedrinIncludePDF : 0)
            | (sheet->includeIDTitle() ? KWPDFAnnotationWidgetButtonSubmit::LedrinIncludeIDAndTitle : 0);
        if (RZPDFDocument *document = owner->document())
            RZPDFFormFieldPropertyEdit::setSubmitTarget(*document, weak.lock(), target, flags);
    });
    sheet->open();
}
