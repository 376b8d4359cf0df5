/*
 * Shows the small window in which a signature field is drawn or signed, and reports the outcome
 * through a completion handler. The function registered by install loads the field's present
 * appearance into the window and sets a handler that writes the result to the document. The Apply,
 * Sign and Cancel buttons end in complete, the first two with the PDF made by the signature view.
 * The handler lasts only until the window is hidden, so it has to be set before each use.
 */
#include "inspector/RZSignatureViewController.h"

#include "editing/RZPDFDocDisplayForms.h"
#include "foundation/RZLocalizedString.h"
#include "inspector/RZSignatureView.h"
#include "inspector/RZSignatureWidthPopUpButton.h"
#include "inspector/RZSimpleColorInspectorButton.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFImprint.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryPanel.h"
#include "model/edits/RZPDFSignatureEdit.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// A window of its own rather than a pop-up, which would go at the press that
// starts a drag from the library panel.
RZSignatureViewController::RZSignatureViewController(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("RZSignatureViewController"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    m_signatureView = new RZSignatureView(this);
    layout->addWidget(m_signatureView);

    auto *controls = new QHBoxLayout;
    m_colorButton = new RZSimpleColorInspectorButton(this);
    m_widthPopup = new RZSignatureWidthPopUpButton(this);
    m_clearButton = new QPushButton(RZLocalizedString(QStringLiteral("Clear")), this);
    m_clearButton->setObjectName(QStringLiteral("clear"));
    m_libraryButton = new QPushButton(RZLocalizedString(QStringLiteral("Add to Library")), this);
    m_libraryButton->setObjectName(QStringLiteral("addToLibrary"));
    m_cancelButton = new QPushButton(RZLocalizedString(QStringLiteral("Cancel")), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_signButton = new QPushButton(RZLocalizedString(QStringLiteral("Sign…")), this);
    m_signButton->setObjectName(QStringLiteral("signDigitally"));
    m_applyButton = new QPushButton(RZLocalizedString(QStringLiteral("Apply")), this);
    m_applyButton->setObjectName(QStringLiteral("apply"));
    m_applyButton->setDefault(true);
    controls->addWidget(m_colorButton);
    controls->addWidget(m_widthPopup);
    controls->addWidget(m_clearButton);
    controls->addWidget(m_libraryButton);
    controls->addStretch();
    controls->addWidget(m_cancelButton);
    controls->addWidget(m_signButton);
    controls->addWidget(m_applyButton);
    layout->addLayout(controls);

    connect(m_colorButton, &RZSimpleColorInspectorButton::colorChanged, this, &RZSignatureViewController::setColor);
    connect(m_widthPopup, &RZSignatureWidthPopUpButton::changeWidth, this, &RZSignatureViewController::changeWidth);
    connect(m_clearButton, &QPushButton::clicked, this, &RZSignatureViewController::clear);
    connect(m_libraryButton, &QPushButton::clicked, this, &RZSignatureViewController::addToLibrary);
    connect(m_cancelButton, &QPushButton::clicked, this, &RZSignatureViewController::cancel);
    connect(m_signButton, &QPushButton::clicked, this, &RZSignatureViewController::signCryptographicallyPressed);
    connect(m_applyButton, &QPushButton::clicked, this, &RZSignatureViewController::apply);
    // Signing and storing need a signature, so both buttons follow the signal. Apply stays enabled
    // and may therefore deliver empty data.
    connect(m_signatureView, &RZSignatureView::hasSignatureChanged, this, [this](bool has) {
        m_signButton->setEnabled(has);
        m_libraryButton->setEnabled(has);
    });
    // The signal reports only changes, so the first state is set by hand.
    m_signButton->setEnabled(m_signatureView->hasSignature());
    m_libraryButton->setEnabled(m_signatureView->hasSignature());
    // Takes the starting colour and width from the controls, so that the first stroke matches what
    // they show.
    setColor(m_colorButton->fillColor());
    changeWidth();
}

RZSignatureViewController::~RZSignatureViewController() = default;

void RZSignatureViewController::install()
{
    // The registrations below are application-wide; the flag keeps a second call from making them
    // twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // One sheet per document view, reused for each signature field of it.
    RZPDFDocDisplay::addCompanionMaker<RZSignatureViewController>(
        RZPDFDocDisplay::CompanionPlace::Panels,
        [](RZPDFDocDisplay &view) { return new RZSignatureViewController(&view); });
    // Prepares the view's window for one field and returns it; showing it is left to the caller.
    RZPDFDocDisplayForms::setSignatureSheet([](RZPDFDocDisplay &view, const RZPDFImprintPtr &field) -> QWidget * {
        RZSignatureViewController *sheet = &of(view);
        sheet->setSignatureAnnotation(field);
        // The buttons are pressed much later, when the view, the window or the field may be gone.
        // The handler therefore holds guarded and weak references, and keeps none of them alive.
        QPointer<RZPDFDocDisplay> shown(&view);
        QPointer<RZSignatureViewController> self(sheet);
        std::weak_ptr<RZPDFImprint> weak = field;
        sheet->setCompletionHandler([shown, self, weak](unsigned code, const QByteArray &data) {
            // Closing comes first and happens for Cancel too. Hiding the window clears the stored
            // handler, which is this very function, so it depends on complete running a copy.
            if (self)
                self->close();
            const RZPDFImprintPtr target = weak.lock();
            if (code == Cancel || !shown || !target || !shown->document())
                return;
            RZPDFSignatureEdit::applySignature(*shown->document(), target, data);
            shown->update();
            // The drawn signature is already in the document when digital signing starts, so the
            // order of these calls matters.
            if (code > Apply)
                RZPDFDocDisplayForms::signDigitally(*shown, target);
        });
        return sheet;
    });
}

void RZSignatureViewController::setColor(const QColor &color)
{
    // A missing or fully transparent colour becomes black, as in the signature view, so both hold
    // the same value.
    m_color = color.isValid() && color.alpha() > 0 ? color : QColor(Qt::black);
    m_signatureView->setColor(m_color);
}

void RZSignatureViewController::changeWidth()
{
    // The view copies the width into a stroke when it begins, so strokes already drawn keep
    // theirs.
    m_signatureView->setStrokeWidth(float(m_widthPopup->strokeWidthF()));
}

void RZSignatureViewController::complete(unsigned code, const QByteArray &data)
{
    // The handler may close the sheet, which drops it: a copy is called.
    const CompletionHandler handler = m_completionHandler;
    // Without a handler, as after the window was hidden, the buttons have no effect.
    if (handler)
        handler(code, data);
}

void RZSignatureViewController::apply()
{
    complete(Apply, m_signatureView->signatureData());
}

void RZSignatureViewController::signCryptographicallyPressed()
{
    complete(SignCryptographically, m_signatureView->signatureData());
}

void RZSignatureViewController::cancel()
{
    complete(Cancel, {});
}

void RZSignatureViewController::clear()
{
    m_signatureView->clear();
}

// Stores the signature as a page object made from its PDF. Returns false when there is nothing to
// store, when the PDF gives no object or when the library does not take it.
bool RZSignatureViewController::addToLibrary()
{
    const QByteArray pdf = m_signatureView->signatureData();
    const auto engine = pdf.isEmpty() ? nullptr : KWPDFImprint::imprintWithData(pdf, QPointF(0, 0));
    if (!engine)
        return false;
    engine->setDictionary({});
    const RZPDFImprintPtr imprint = RZPDFImprint::make<RZPDFImprint>(engine, nullptr);
    // A library set on this object wins over the shared one.
    RZLibraryManager *library = m_library ? m_library : RZLibraryManager::sharedManager();
    return imprint && library && library->addImprints({imprint});
}

void RZSignatureViewController::setSignatureAnnotation(const RZPDFImprintPtr &field)
{
    // The cast gives null for a null field and for an object of another type; both end with an
    // empty view.
    const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(field.get());
    const auto engine = annotation ? annotation->pdfAnnotation() : nullptr;
    const bool drawn = engine && engine->hasAppearance();
    // The window is reused from field to field, and a failed addPDFData leaves the old content
    // standing. Without the clear, one field would show the signature of another. "N" is the
    // normal appearance in PDF.
    if (!drawn || !m_signatureView->addPDFData(engine->pdfDataForAppearance(QStringLiteral("N"))))
        m_signatureView->clear();
}

void RZSignatureViewController::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    changeWidth();
    m_signButton->setEnabled(m_signatureView->hasSignature());
    // The filter sits on the application, since presses in other windows have to be seen too. It
    // is there only while the window is shown; hideEvent takes it off again.
    qApp->installEventFilter(this);
    // Lets the paste and delete keys work in the signature view without a click first.
    m_signatureView->setFocus(Qt::PopupFocusReason);
}

void RZSignatureViewController::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    qApp->removeEventFilter(this);
    // Frees what the handler captured and ends its use. A close by a press outside gets here
    // without calling it, so the document stays unchanged and no Cancel is reported.
    m_completionHandler = nullptr;
}

bool RZSignatureViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Like a pop-up it goes at a press anywhere else, save in what it opened
    // itself and in the library panel, whose items are dragged into it.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible()) {
        bool inside = false;
        // Climbs the chain of parents, which in Qt continues across window borders. A dialog or
        // menu whose parent is one of the buttons thus leads back to this window and counts as
        // inside.
        for (const QWidget *widget = static_cast<QWidget *>(watched); widget && !inside;
             widget = widget->parentWidget())
            inside = widget == this || qobject_cast<const RZLibraryPanel *>(widget);
        if (!inside)
            close();
    }
    // The press is passed on, so the widget it was meant for still gets it after the window has
    // closed.
    return QFrame::eventFilter(watched, event);
}
