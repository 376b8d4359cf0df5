/*
 * Shows the properties of one selected form field and writes the user's changes back to the
 * document. reflectSelection takes the view and field, and reflect fills the controls from
 * RZPDFFormFieldPropertyEdit. A control's signal leads to changed or changedName, which apply the
 * edit and call reflect again, so the pane shows what the field really holds. Undo and redo also
 * end in reflect. While m_filling is set, those two methods ignore signals, which keeps filling
 * the controls from turning into edits.
 */
#include "inspector/RZFormFieldPane.h"

#include "forms/KWSubmitSheetViewController.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFAnnotationWidgetChoice.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFFormFieldPropertyEdit.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

using Property = RZPDFFormFieldPropertyEdit::Property;

// The index is the style number throughout: it is the tag of a style button, the argument of
// styleIcon and the value written as AppearanceStyle. Reordering the titles would put wrong tips
// on the buttons.
const char *const styleTitles[] = {"Check", "Circle", "Cross", "Diamond", "Square", "Star"};

// Marks a repeated name while it is typed; the pane refuses it on Return.
class NameValidator : public QValidator {
public:
    // The pane is also the QObject parent, so it deletes the validator with its other children.
    explicit NameValidator(RZFormFieldPane *pane) : QValidator(pane), m_pane(pane) {}
    State validate(QString &input, int &) const override
    {
        // Intermediate rather than Invalid lets the user type through a repeated name: with
        // "Name1" taken, "Name12" can still be reached. QLineEdit does not emit editingFinished by
        // itself while the input is only Intermediate.
        return input.isEmpty() || m_pane->isNameRepeatedForSelectedWidget(input) ? Intermediate : Acceptable;
    }

private:
    RZFormFieldPane *m_pane;
};

// The mark of a style as the engine draws it, 16 x 16 points.
QIcon styleIcon(int style)
{
    // Shared by every pane and filled on first use. A slot is set only once a page was drawn, so a
    // failure returns a null icon and the next call tries again. The style must be 0 to 5, as
    // nothing checks the index.
    static QIcon icons[6];
    if (icons[style].isNull()) {
        const QByteArray pdf =
            KWPDFAnnotationWidgetButton::PDFDataOfAppearanceForIconOfSize(QSizeF(16, 16), quint8(style));
        const auto document = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf);
        const auto page = document ? document->pageAtIndex(0) : nullptr;
        if (page) {
            QIcon icon;
            // Two renderings, at single and double scale, give the icon a sharper picture for
            // high-density screens.
            for (const double scale : {1.0, 2.0})
                icon.addPixmap(QPixmap::fromImage(page->image(scale)));
            icons[style] = icon;
        }
    }
    return icons[style];
}

// QCheckBox emits toggled here but not clicked, and the pane listens to clicked, so setting a box
// from code starts no edit.
void setChecked(QCheckBox *box, bool on)
{
    box->setChecked(on);
}

} // namespace

// Builds the controls for all kinds of field at once; reflect later enables, relabels or shows
// those that suit the selected one. Signals are connected after the controls exist, and the pane
// starts out empty.
RZFormFieldPane::RZFormFieldPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formsPanel"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Forms")));
    // Adding the control to m_editors is what lets showEmpty clear and disable it and
    // commitEditing accept it. An editor left out of that list would keep the last field's text.
    const auto lineEdit = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        m_editors.append(edit);
        return edit;
    };
    const auto checkBox = [this](const char *name, const char *title) {
        auto *box = new QCheckBox(RZLocalizedString(QLatin1String(title)), this);
        box->setObjectName(QLatin1String(name));
        m_editors.append(box);
        return box;
    };
    auto *form = new QFormLayout;
    m_nameText = new QLabel(RZLocalizedString(QStringLiteral("Name:")), this);
    m_nameField = lineEdit("nameField");
    m_nameField->setValidator(new NameValidator(this));
    // The filter sees Return before the line edit does, which lets the pane answer a refused name
    // with an alert.
    m_nameField->installEventFilter(this);
    form->addRow(m_nameText, m_nameField);
    m_defaultText = new QLabel(RZLocalizedString(QStringLiteral("Default Value:")), this);
    m_defaultText->setObjectName(QStringLiteral("defaultText"));
    m_defaultField = lineEdit("defaultField");
    form->addRow(m_defaultText, m_defaultField);
    m_tooltipText = new QLabel(RZLocalizedString(QStringLiteral("Tool Tip:")), this);
    m_tooltipField = lineEdit("tooltipField");
    form->addRow(m_tooltipText, m_tooltipField);
    m_hasCharacterLimit = checkBox("hasCharacterLimit", "Limit of");
    m_characterLimitField = lineEdit("characterLimitField");
    // Zero is allowed because it stands for no limit. Empty text is not acceptable input, so
    // clearing the field and pressing Return emits no editingFinished.
    m_characterLimitField->setValidator(new QIntValidator(0, 999999, m_characterLimitField));
    auto *limit = new QHBoxLayout;
    limit->addWidget(m_hasCharacterLimit);
    limit->addWidget(m_characterLimitField);
    limit->addWidget(new QLabel(RZLocalizedString(QStringLiteral("characters")), this));
    form->addRow(limit);
    m_requiredButton = checkBox("requiredButton", "Required");
    m_sizeToFitButton = checkBox("sizeToFitButton", "Size to Fit");
    m_multiLineButton = checkBox("multiLineButton", "Multi-line");
    m_scrollTextButton = checkBox("scrollTextButton", "Scroll Text");
    m_checkByDefaultButton = checkBox("checkByDefaultButton", "Check by Default");
    for (QCheckBox *box : {m_requiredButton, m_sizeToFitButton, m_multiLineButton, m_scrollTextButton,
                           m_checkByDefaultButton})
        form->addRow(box);

    m_choices = new QWidget(this);
    auto *choices = new QVBoxLayout(m_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    m_choicesTable = new QTableWidget(0, 2, m_choices);
    m_choicesTable->setObjectName(QStringLiteral("choicesTable"));
    m_choicesTable->setHorizontalHeaderLabels(
        {RZLocalizedString(QStringLiteral("Item")), RZLocalizedString(QStringLiteral("Export Value"))});
    m_choicesTable->horizontalHeader()->setStretchLastSection(true);
    m_choicesTable->verticalHeader()->hide();
    m_choicesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_choicesTable->setFixedHeight(110);
    choices->addWidget(m_choicesTable);
    auto *addRemove = new QHBoxLayout;
    m_choicesAdd = new QPushButton(QStringLiteral("+"), m_choices);
    m_choicesAdd->setObjectName(QStringLiteral("choicesTableAdd"));
    m_choicesRemove = new QPushButton(QStringLiteral("-"), m_choices);
    m_choicesRemove->setObjectName(QStringLiteral("choicesTableRemove"));
    addRemove->addWidget(m_choicesAdd);
    addRemove->addWidget(m_choicesRemove);
    addRemove->addStretch();
    choices->addLayout(addRemove);
    form->addRow(m_choices);

    m_submit = new QWidget(this);
    auto *submit = new QHBoxLayout(m_submit);
    submit->setContentsMargins(0, 0, 0, 0);
    submit->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Label:")), m_submit));
    m_buttonLabelField = new QLineEdit(m_submit);
    m_buttonLabelField->setObjectName(QStringLiteral("buttonLabelField"));
    m_editors.append(m_buttonLabelField);
    submit->addWidget(m_buttonLabelField);
    m_buttonAdvanced = new QPushButton(RZLocalizedString(QStringLiteral("Advanced...")), m_submit);
    m_buttonAdvanced->setObjectName(QStringLiteral("buttonAdvanced"));
    submit->addWidget(m_buttonAdvanced);
    form->addRow(m_submit);

    m_styles = new QWidget(this);
    auto *styles = new QHBoxLayout(m_styles);
    styles->setContentsMargins(0, 0, 0, 0);
    styles->addWidget(new QLabel(RZLocalizedString(QStringLiteral("Style:")), m_styles));
    for (int tag = 0; tag < 6; ++tag) {
        auto *button = new QToolButton(m_styles);
        button->setObjectName(QStringLiteral("style%1Button").arg(tag + 1));
        button->setCheckable(true);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(RZLocalizedString(QLatin1String(styleTitles[tag])));
        button->setFocusPolicy(Qt::NoFocus);
        // The tag is captured by value, since the loop variable is gone when the click comes. The
        // buttons are in no exclusive group; reflect checks the one that matches the field's style
        // and unchecks the others.
        connect(button, &QToolButton::clicked, this, [this, tag] { styleButtonPressed(tag); });
        styles->addWidget(button);
        m_styleButtons.append(button);
    }
    styles->addStretch();
    form->addRow(m_styles);
    // These were not made by the two helpers above, so they join m_editors here. showEmpty only
    // disables them, as they are neither line edits nor check boxes.
    for (QWidget *button : std::initializer_list<QWidget *>{m_choicesAdd, m_choicesRemove, m_buttonAdvanced})
        m_editors.append(button);
    for (QToolButton *button : std::as_const(m_styleButtons))
        m_editors.append(button);
    setLayout(form);

    connect(m_nameField, &QLineEdit::editingFinished, this, &RZFormFieldPane::changedName);
    // textEdited comes only from typing, not from setText, so reflect can fill in a name without
    // running this.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // A repeated name shows in red while it is typed.
        QPalette palette = m_nameField->palette();
        // The local variable hides the palette method, hence the explicit this. The normal colour
        // comes from the pane, because the field's own palette may still be red from the last
        // keystroke.
        palette.setColor(QPalette::Text, isNameRepeatedForSelectedWidget(text) ? QColor(Qt::red)
                                                                               : this->palette().color(QPalette::Text));
        m_nameField->setPalette(palette);
    });
    connect(m_defaultField, &QLineEdit::editingFinished, this,
            [this] { changed(int(Property::DefaultValue), m_defaultField->text()); });
    connect(m_tooltipField, &QLineEdit::editingFinished, this,
            [this] { changed(int(Property::ToolTip), m_tooltipField->text()); });
    connect(m_characterLimitField, &QLineEdit::editingFinished, this, &RZFormFieldPane::changedCharacterLimit);
    connect(m_hasCharacterLimit, &QCheckBox::clicked, this, &RZFormFieldPane::changedHasCharacterLimit);
    connect(m_requiredButton, &QCheckBox::clicked, this, [this](bool on) { changed(int(Property::Required), on); });
    connect(m_sizeToFitButton, &QCheckBox::clicked, this, [this](bool on) { changed(int(Property::SizeToFit), on); });
    connect(m_multiLineButton, &QCheckBox::clicked, this, [this](bool on) { changed(int(Property::MultiLine), on); });
    connect(m_scrollTextButton, &QCheckBox::clicked, this, [this](bool on) { changed(int(Property::Scroll), on); });
    connect(m_checkByDefaultButton, &QCheckBox::clicked, this,
            [this](bool on) { changed(int(Property::CheckByDefault), on); });
    connect(m_buttonLabelField, &QLineEdit::editingFinished, this,
            [this] { changed(int(Property::ButtonTitle), m_buttonLabelField->text()); });
    connect(m_buttonAdvanced, &QPushButton::clicked, this, &RZFormFieldPane::buttonAdvancedClicked);
    // itemChanged is also emitted when code sets a cell, so methods that fill the table block its
    // signals first.
    connect(m_choicesTable, &QTableWidget::itemChanged, this, &RZFormFieldPane::changedOptions);
    connect(m_choicesTable, &QTableWidget::itemSelectionChanged, this,
            [this] { m_choicesRemove->setEnabled(editable() && !m_choicesTable->selectedItems().isEmpty()); });
    connect(m_choicesAdd, &QPushButton::clicked, this, &RZFormFieldPane::addOption);
    connect(m_choicesRemove, &QPushButton::clicked, this, &RZFormFieldPane::removeOption);
    showEmpty();
}

RZFormFieldPane::~RZFormFieldPane()
{
    // Cut before the members go, so that no undo signal can call reflect on a pane that is being
    // destroyed.
    for (const QMetaObject::Connection &c : std::as_const(m_undoConnections))
        disconnect(c);
}

// --- Reflecting the selection ----------------------------------------------------------------

void RZFormFieldPane::reflectSelection(RZPDFDocDisplay *view, const RZPDFImprintList &selection)
{
    // The order matters: watchUndo finds the document through m_view, and reflect needs both view
    // and field. The old field is dropped first, so selecting two objects, or one that is no form
    // field, leaves the pane empty.
    m_view = view;
    m_field.reset();
    if (view && selection.size() == 1 && dynamic_cast<RZPDFAnnotationWidget *>(selection.front().get()))
        m_field = selection.front();
    watchUndo();
    reflect();
}

RZPDFDocDisplay *RZFormFieldPane::docDisplay() const
{
    return m_view;
}

// None covers no field, no view and a kind not listed here; reflect answers all three with the
// empty pane.
RZFormFieldPane::Kind RZFormFieldPane::kindShown() const
{
    const RZPDFImprintPtr shown = field();
    if (!shown || !m_view)
        return Kind::None;
    switch (shown->kind()) {
    case RZPDFImprint::Kind::WidgetText: return Kind::Text;
    case RZPDFImprint::Kind::WidgetButton: return Kind::Button;
    case RZPDFImprint::Kind::WidgetChoice: return Kind::Choice;
    case RZPDFImprint::Kind::WidgetSignature: return Kind::Signature;
    default: return Kind::None;
    }
}

RZPDFDocument *RZFormFieldPane::document() const
{
    return m_view ? m_view->document() : nullptr;
}

// Needs a document, a field and the document's consent. When it is false the values are still
// shown, but the controls stay disabled.
bool RZFormFieldPane::editable() const
{
    const RZPDFDocument *shown = document();
    return shown && field() && RZPDFFormFieldPropertyEdit::documentAllows(*shown);
}

// Brings the pane to a known blank state. reflect starts from here each time, so it only has to
// turn on what the field has, and nothing remains from the field shown before.
void RZFormFieldPane::showEmpty()
{
    for (QWidget *editor : std::as_const(m_editors)) {
        editor->setEnabled(false);
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->clear();
        else if (auto *box = qobject_cast<QCheckBox *>(editor))
            setChecked(box, false);
    }
    for (QLabel *label : {m_nameText, m_defaultText, m_tooltipText})
        label->setEnabled(false);
    m_choices->hide();
    m_submit->hide();
    m_styles->hide();
}

void RZFormFieldPane::reflect()
{
    // Disabling a line edit that has the focus can make it emit editingFinished, and the flag
    // keeps that from being applied as an edit. Each way out of this method must clear the flag,
    // or the pane would ignore the user from then on.
    m_filling = true;
    const Kind kind = kindShown();
    showEmpty();
    // Takes away the red that a repeated name may have left.
    m_nameField->setPalette(palette());
    const RZPDFImprintPtr shown = field();
    if (kind == Kind::None || !shown) {
        m_filling = false;
        return;
    }
    const auto value = [&](Property p) { return RZPDFFormFieldPropertyEdit::value(*shown, p); };
    const bool canEdit = editable();
    // Read-only documents show everything, but nothing can be changed.
    const auto enable = [canEdit](QWidget *w, bool on = true) { w->setEnabled(on && canEdit); };
    // The cast result is used unchecked because reflectSelection puts only an
    // RZPDFAnnotationWidget into m_field.
    const auto widget = dynamic_cast<const RZPDFAnnotationWidget *>(shown.get())->pdfWidget();
    // Both casts give null for the other kinds, so the tests on button and choice below also tell
    // the kinds apart.
    const auto button = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widget);
    const auto choice = std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(widget);
    const bool submit = button && button->isSubmitButton();

    m_nameText->setEnabled(true);
    enable(m_nameField);
    m_nameField->setText(shown->fieldName());
    m_defaultText->setText(RZLocalizedString(kind == Kind::Button ? QStringLiteral("LedrinCheckedValue")
                                                                  : QStringLiteral("Default Value:")));
    // A choice field, a signature and a submit button have no default here, so their label is
    // greyed and the field stays blank.
    const bool hasDefault = (kind == Kind::Text || kind == Kind::Button) && !submit;
    m_defaultText->setEnabled(hasDefault);
    enable(m_defaultField, hasDefault);
    if (hasDefault)
        m_defaultField->setText(value(Property::DefaultValue).toString());
    m_tooltipText->setEnabled(kind != Kind::Signature);
    enable(m_tooltipField, kind != Kind::Signature);
    if (kind != Kind::Signature)
        m_tooltipField->setText(value(Property::ToolTip).toString());
    if (kind == Kind::Text) {
        // A limit of 20 ticks the box and shows "20"; 0 unticks it and shows "0". The number field
        // is enabled in both cases, so typing a limit is enough to set one.
        const int limit = value(Property::MaxLength).toInt();
        enable(m_hasCharacterLimit);
        setChecked(m_hasCharacterLimit, limit != 0);
        enable(m_characterLimitField);
        m_characterLimitField->setText(QString::number(limit));
        enable(m_sizeToFitButton);
        setChecked(m_sizeToFitButton, value(Property::SizeToFit).toBool());
        enable(m_scrollTextButton);
        // Size to Fit wins over scrolling in the display: with both set in the field, Scroll Text
        // appears unticked.
        setChecked(m_scrollTextButton, value(Property::Scroll).toBool() && !value(Property::SizeToFit).toBool());
    }
    const bool requirable = kind != Kind::Signature && !submit;
    enable(m_requiredButton, requirable);
    setChecked(m_requiredButton, requirable && value(Property::Required).toBool());
    // One box serves three meanings, all stored under Property::MultiLine: several lines in a text
    // field, free text in a combo box, several selected rows in a list.
    m_multiLineButton->setText(RZLocalizedString(!choice ? QStringLiteral("Multi-line")
                                                 : choice->combo() ? QStringLiteral("Custom Text")
                                                                   : QStringLiteral("Select Multiple")));
    enable(m_multiLineButton, kind == Kind::Text || kind == Kind::Choice);
    setChecked(m_multiLineButton, value(Property::MultiLine).toBool());
    // An invalid value means the property does not apply to this field. The box is then disabled,
    // and toBool on the invalid variant leaves it unticked.
    const QVariant checkByDefault = value(Property::CheckByDefault);
    enable(m_checkByDefaultButton, checkByDefault.isValid());
    setChecked(m_checkByDefaultButton, checkByDefault.toBool());
    if (kind == Kind::Choice) {
        m_choices->show();
        fillOptions();
    }
    if (submit) {
        m_submit->show();
        enable(m_buttonLabelField);
        m_buttonLabelField->setText(value(Property::ButtonTitle).toString());
        enable(m_buttonAdvanced);
    }
    // As above, only a valid value brings up the row. Style 0 is valid, so the test must be
    // isValid and not the number itself.
    const QVariant style = value(Property::AppearanceStyle);
    if (style.isValid()) {
        m_styles->show();
        for (int tag = 0; tag < m_styleButtons.size(); ++tag) {
            QToolButton *styleButton = m_styleButtons[tag];
            // Icons are drawn when the row is first needed. One that could not be drawn stays null
            // and is asked for again at the next reflect.
            if (styleButton->icon().isNull())
                styleButton->setIcon(styleIcon(tag));
            styleButton->setChecked(tag == style.toInt());
            enable(styleButton);
        }
    }
    m_filling = false;
}

void RZFormFieldPane::fillOptions()
{
    const RZPDFImprintPtr shown = field();
    const QVariantList options = shown ? RZPDFFormFieldPropertyEdit::value(*shown, Property::Options).toList()
                                       : QVariantList();
    // Otherwise each setItem would emit itemChanged. Only the table widget's own signals are
    // blocked; its model still tells the view to redraw. The earlier state is kept and restored,
    // so the blocking can be nested.
    const bool was = m_choicesTable->blockSignals(true);
    m_choicesTable->setRowCount(int(options.size()));
    for (int row = 0; row < options.size(); ++row) {
        const QVariantMap item = options[row].toMap();
        m_choicesTable->setItem(row, 0, new QTableWidgetItem(item.value(QStringLiteral("name")).toString()));
        m_choicesTable->setItem(row, 1, new QTableWidgetItem(item.value(QStringLiteral("value")).toString()));
    }
    m_choicesTable->blockSignals(was);
    const bool canEdit = editable();
    // The table is not in m_editors and is never disabled; taking away the edit triggers makes it
    // read-only while its rows can still be scrolled and selected.
    m_choicesTable->setEditTriggers(canEdit ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                  | QAbstractItemView::SelectedClicked
                                            : QAbstractItemView::NoEditTriggers);
    m_choicesAdd->setEnabled(canEdit);
    // Set by hand, because a selection change during the refill was not signalled.
    m_choicesRemove->setEnabled(canEdit && !m_choicesTable->selectedItems().isEmpty());
}

void RZFormFieldPane::watchUndo()
{
    // The connections belong to the document shown before. Without dropping them, its undo would
    // go on refreshing this pane, and selecting again in one document would add a second pair.
    for (const QMetaObject::Connection &c : std::as_const(m_undoConnections))
        disconnect(c);
    m_undoConnections.clear();
    RZPDFDocument *shown = document();
    platform::UndoManager *undo = shown ? shown->undoManager() : nullptr;
    if (!undo)
        return;
    // Undoing and redoing change the field under the pane.
    for (auto signal : {&platform::UndoManager::didUndo, &platform::UndoManager::didRedo})
        m_undoConnections.append(connect(undo, signal, this, [this] {
            if (field())
                reflect();
        }));
}

// --- Names ---------------------------------------------------------------------------------------

bool RZFormFieldPane::isNameRepeatedForSelectedWidget(const QString &name) const
{
    RZPDFDocument *shown = document();
    const RZPDFImprintPtr selected = field();
    // With no field to compare against no name counts as repeated, so the validator then refuses
    // only empty text.
    if (!shown || !selected)
        return false;
    return !RZPDFFormFieldPropertyEdit::nameAllowed(*shown, *selected, name);
}

void RZFormFieldPane::changedName()
{
    RZPDFDocument *shown = document();
    const RZPDFImprintPtr selected = field();
    if (m_filling || !shown || !selected)
        return;
    // The outcome is not examined; reflect reads the name back, so the field shows the name the
    // form field has afterwards.
    RZPDFFormFieldPropertyEdit::rename(*shown, selected, m_nameField->text());
    reflect();
}

void RZFormFieldPane::refusedName()
{
    // One alert at a time: the flag is set before the sheet opens and cleared only when it is
    // answered, so holding Return down does not stack sheets.
    if (!document() || !field() || m_alertShown)
        return;
    platform::Alert alert;
    alert.messageText = RZLocalizedString(QStringLiteral("LedrinInvalidFieldName"));
    alert.buttons = {RZLocalizedString(QStringLiteral("OK"))};
    m_alertShown = true;
    // The sheet is answered later, when the pane may be gone.
    QPointer<RZFormFieldPane> self(this);
    alert.beginSheet(window(), [self](int) {
        if (!self)
            return;
        self->m_alertShown = false;
        // The field stays in editing.
        self->m_nameField->setFocus();
    });
}

bool RZFormFieldPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_nameField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Catches a name that is not empty but refused, such as one already in use, on either
        // Enter key. Returning true keeps the key from the line edit. An empty name passes on, and
        // the line edit, finding it unacceptable, emits nothing.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_nameField->hasAcceptableInput()
            && !m_nameField->text().isEmpty()) {
            refusedName();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Applies text that was typed but not yet ended by Return or a change of focus. It works on the
// pane's own focused line edit; the editor of a table cell is not in m_editors and is left alone.
void RZFormFieldPane::commitEditing()
{
    QWidget *focus = focusWidget();
    auto *edit = qobject_cast<QLineEdit *>(focus);
    if (!edit || !m_editors.contains(edit) || !edit->isModified())
        return;
    // setText clears the modified flag, so it is set only by typing. Clearing it before the signal
    // means a second call does not apply the same text again.
    edit->setModified(false);
    // Runs the handler already connected to that field, so each property keeps a single way in.
    emit edit->editingFinished();
}

// --- Applying an edit --------------------------------------------------------------------------

void RZFormFieldPane::changed(int property, const QVariant &value)
{
    // The common way in for all properties but the name. The reflect at the end also updates
    // controls that depend on the changed one: ticking Size to Fit unticks Scroll Text, because
    // reflect shows the latter only while the former is off.
    RZPDFDocument *shown = document();
    const RZPDFImprintPtr selected = field();
    if (m_filling || !shown || !selected)
        return;
    RZPDFFormFieldPropertyEdit::change(*shown, selected, Property(property), value);
    reflect();
}

void RZFormFieldPane::changedCharacterLimit()
{
    // Text that is no number changes nothing. "20" sets a limit of 20, after which reflect ticks
    // the box; "0" removes the limit and unticks it.
    bool ok = false;
    const int limit = m_characterLimitField->text().toInt(&ok);
    if (ok)
        changed(int(Property::MaxLength), limit);
}

void RZFormFieldPane::changedHasCharacterLimit(bool on)
{
    // Ticking it waits for a limit to be typed.
    if (on) {
        // No edit is made yet. Leaving the number field or pressing Return there brings
        // changedCharacterLimit, which stores the limit.
        m_characterLimitField->setFocus();
        m_characterLimitField->selectAll();
        return;
    }
    changed(int(Property::MaxLength), 0);
}

void RZFormFieldPane::changedOptions()
{
    // The whole list is sent for any change, with row order as option order. A cell without an
    // item counts as empty text, so each row still gives one entry.
    QVariantList options;
    for (int row = 0; row < m_choicesTable->rowCount(); ++row) {
        const QTableWidgetItem *name = m_choicesTable->item(row, 0);
        const QTableWidgetItem *value = m_choicesTable->item(row, 1);
        options.append(QVariantMap{{QStringLiteral("name"), name ? name->text() : QString()},
                                   {QStringLiteral("value"), value ? value->text() : QString()}});
    }
    changed(int(Property::Options), options);
}

void RZFormFieldPane::addOption()
{
    const int row = m_choicesTable->rowCount();
    // Rows count from 0 and titles from 1: with three options the new one goes to row 3 and is
    // called "Item 4".
    const QString item = RZLocalizedString(QStringLiteral("Item %1")).arg(row + 1);
    // Signals wait until both cells are in place. Otherwise the first setItem would already send a
    // list whose last export value is empty.
    const bool was = m_choicesTable->blockSignals(true);
    m_choicesTable->insertRow(row);
    m_choicesTable->setItem(row, 0, new QTableWidgetItem(item));
    m_choicesTable->setItem(row, 1, new QTableWidgetItem(item));
    m_choicesTable->blockSignals(was);
    changedOptions();
}

void RZFormFieldPane::removeOption()
{
    QList<int> rows;
    // selectedItems gives an entry for each cell, so a selected row with two cells comes up twice
    // and must be counted once.
    for (const QTableWidgetItem *item : m_choicesTable->selectedItems())
        if (!rows.contains(item->row()))
            rows.append(item->row());
    if (rows.isEmpty())
        return;
    // Removing from the bottom keeps the remaining numbers right. With rows 1 and 3 selected,
    // taking out 1 first would turn row 3 into row 2, and the wrong option would go.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    const bool was = m_choicesTable->blockSignals(true);
    for (const int row : rows)
        m_choicesTable->removeRow(row);
    m_choicesTable->blockSignals(was);
    changedOptions();
}

void RZFormFieldPane::styleButtonPressed(int tag)
{
    const RZPDFImprintPtr selected = field();
    const auto *widget = dynamic_cast<const RZPDFAnnotationWidget *>(selected.get());
    // Anything but a button ends here, before a default is stored. A missing field gives null at
    // the first cast and leaves the same way.
    const auto button = widget ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widget->pdfWidget()) : nullptr;
    if (!button)
        return;
    // New check boxes and radio buttons take the style last chosen.
    (m_defaults ? *m_defaults : platform::UserDefaults::standardUserDefaults()).setInteger(
        button->radioButton() ? QStringLiteral("RadioStyle") : QStringLiteral("CheckboxStyle"), tag);
    changed(int(Property::AppearanceStyle), tag);
}

// This does not go through changed, so it checks the view, the field and the document's permission
// itself before opening the dialog.
void RZFormFieldPane::buttonAdvancedClicked()
{
    const RZPDFImprintPtr selected = field();
    if (m_view && selected && editable())
        KWSubmitSheetViewController::editInDialogForView(*m_view, selected);
}
