/*
 * Turns radio buttons, two page fields and a parity menu into a list of page indexes. updateState
 * copies the controls into m_range, m_apply, m_rangeFrom and m_rangeTo, and selectedPageIndexes
 * works from these members, not from the widgets. A changed control therefore counts only after
 * recomputeAffectedPages, which corrects the fields, copies them and refreshes the count and the
 * Apply button. Opacity and rotation stay outside this state and are read straight from their
 * menus. The fields hold page numbers from 1, the lists hold indexes from 0.
 */
#include "decorations/RZPageRangeViewController.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFDocument.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

RZPageRangeViewController::RZPageRangeViewController(const RZPageSelection &selectedPages, RZPDFDocument &document,
                                                     QWidget *parent)
    : QDialog(parent), m_selectedPagesInSidebar(selectedPages), m_document(&document)
{
    setObjectName(QStringLiteral("RZPageRangeViewController"));
    m_allButton = new QRadioButton(RZLocalizedString(QStringLiteral("All")), this);
    m_selectionButton = new QRadioButton(this);
    m_fromButton = new QRadioButton(RZLocalizedString(QStringLiteral("From:")), this);
    auto *group = new QButtonGroup(this);
    for (QRadioButton *b : {m_allButton, m_selectionButton, m_fromButton})
        group->addButton(b);
    m_from = new QSpinBox(this);
    m_to = new QSpinBox(this);
    m_from->setObjectName(QStringLiteral("fromPageTextField"));
    m_to->setObjectName(QStringLiteral("toPageTextField"));
    m_applyTo = new QComboBox(this);
    m_applyTo->addItems({RZLocalizedString(QStringLiteral("All Pages")), RZLocalizedString(QStringLiteral("Even Pages")),
                         RZLocalizedString(QStringLiteral("Odd Pages"))});
    m_opacity = new QComboBox(this);
    for (int percent = 10; percent <= 100; percent += 10)
        m_opacity->addItem(QStringLiteral("%1 %").arg(percent), percent);
    // Looked up by item data, not by position; 50 is found at index 4.
    m_opacity->setCurrentIndex(m_opacity->findData(50));
    m_rotation = new QComboBox(this);
    for (int degrees : {0, 45, 90, 135, 180, 225, 270, 315})
        m_rotation->addItem(QStringLiteral("%1°").arg(degrees), degrees);
    m_affected = new QLabel(this);
    m_affected->setObjectName(QStringLiteral("pagesAffectedTextField"));

    auto *buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(RZLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_applyButton = buttons->addButton(RZLocalizedString(QStringLiteral("Apply")), QDialogButtonBox::AcceptRole);
    m_applyButton->setDefault(true);
    connect(m_applyButton, &QPushButton::clicked, this, &RZPageRangeViewController::applyPressed);
    connect(m_cancelButton, &QPushButton::clicked, this, &RZPageRangeViewController::cancelPressed);

    auto *rangeBox = new QGridLayout;
    rangeBox->addWidget(m_allButton, 0, 0, 1, 4);
    rangeBox->addWidget(m_selectionButton, 1, 0, 1, 4);
    rangeBox->addWidget(m_fromButton, 2, 0);
    rangeBox->addWidget(m_from, 2, 1);
    rangeBox->addWidget(new QLabel(RZLocalizedString(QStringLiteral("to:")), this), 2, 2);
    rangeBox->addWidget(m_to, 2, 3);
    auto *form = new QFormLayout;
    form->addRow(RZLocalizedString(QStringLiteral("Apply to:")), m_applyTo);
    form->addRow(RZLocalizedString(QStringLiteral("Pages affected:")), m_affected);
    form->addRow(RZLocalizedString(QStringLiteral("Opacity:")), m_opacity);
    form->addRow(RZLocalizedString(QStringLiteral("Rotation:")), m_rotation);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rangeBox);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // What the formatters allowed: whole numbers up to the page count; a
    // value below 1 is pulled up by recomputeAffectedPages.
    const int n = pageCount();
    for (QSpinBox *field : {m_from, m_to})
        field->setRange(0, std::max(n, 0));
    // The ranges have to be set first: a QSpinBox starts out with 0 to 99, so in a document of 250
    // pages setValue(250) would stop at 99.
    m_from->setValue(1);
    m_to->setValue(n);
    m_rangeFrom = 1;
    m_rangeTo = n;
    updateRange();
    m_applyTo->setCurrentIndex(int(m_apply));
    recomputeAffectedPages();

    // Connected after the first fill, so that filling the sheet triggers nothing. A change of
    // choice toggles two buttons, and only the one switched on recomputes.
    for (QRadioButton *b : {m_allButton, m_selectionButton, m_fromButton})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                recomputeAffectedPages();
        });
    for (QSpinBox *field : {m_from, m_to})
        connect(field, &QSpinBox::editingFinished, this, &RZPageRangeViewController::recomputeAffectedPages);
    // Like editingFinished, activated comes from the user's action and not from setCurrentIndex;
    // code that sets a control itself must call recomputeAffectedPages afterwards.
    connect(m_applyTo, &QComboBox::activated, this, &RZPageRangeViewController::recomputeAffectedPages);
}

int RZPageRangeViewController::pageCount() const
{
    // The QPointer turns null when the document is destroyed; the count is then 0 and no page is
    // designated.
    return m_document ? m_document->pageCount() : 0;
}

// The reverse of updateState: writes the members into the controls. The two fields are written
// only for a from-to range.
void RZPageRangeViewController::updateRange()
{
    m_selectionButton->setText(m_selectedPagesInSidebar.numberOfPagesSelected() == 1
                                   ? RZLocalizedString(QStringLiteral("Selected Page"))
                                   : RZLocalizedString(QStringLiteral("Selected Pages")));
    switch (m_range) {
    case PageRange::all:
        m_allButton->setChecked(true);
        break;
    case PageRange::selection:
        m_selectionButton->setChecked(true);
        break;
    case PageRange::fromTo:
        m_fromButton->setChecked(true);
        m_from->setValue(m_rangeFrom);
        m_to->setValue(m_rangeTo);
        break;
    }
}

void RZPageRangeViewController::updateState()
{
    const int index = m_applyTo->currentIndex();
    // The index is cast to the enum, so the menu's items must keep the order of ApplySelection. An
    // index of -1, no current item, leaves m_apply as it was.
    if (index >= allPages && index <= oddPage)
        m_apply = ApplySelection(index);
    if (m_allButton->isChecked()) {
        m_range = PageRange::all;
    } else if (m_selectionButton->isChecked()) {
        m_range = PageRange::selection;
    } else if (m_fromButton->isChecked()) {
        // The bounds are read only for this choice; under the others the members keep their last
        // values.
        m_range = PageRange::fromTo;
        m_rangeFrom = m_from->value();
        m_rangeTo = m_to->value();
    }
}

void RZPageRangeViewController::recomputeAffectedPages()
{
    const int n = pageCount();
    // The spin boxes already stop at the page count the sheet was made with; the checks against n
    // matter when the document has lost pages since.
    if (m_to->value() > n)
        m_to->setValue(n);
    if (m_from->value() > n)
        m_from->setValue(n);
    if (m_from->value() < 1)
        m_from->setValue(1);
    // The end follows the start: 7 to 3 becomes 7 to 7. It comes after the start is corrected, so
    // 0 to 0 becomes 1 to 1.
    if (m_to->value() < m_from->value())
        m_to->setValue(m_from->value());
    // Must precede the count, which is taken from the members set here.
    updateState();
    const size_t count = selectedPageIndexes().size();
    m_affected->setText(QString::number(count));
    m_applyButton->setEnabled(count > 0);
    m_from->setEnabled(m_fromButton->isChecked());
    m_to->setEnabled(m_fromButton->isChecked());
}

std::vector<int> RZPageRangeViewController::selectedPageIndexes() const
{
    const int n = pageCount();
    std::vector<int> base;
    switch (m_range) {
    case PageRange::all:
        for (int i = 0; i < n; ++i)
            base.push_back(i);
        break;
    case PageRange::selection:
        // The sidebar selection is a copy, so its indexes may lie past the end of a document that
        // has shrunk; those are dropped.
        for (int i : m_selectedPagesInSidebar.selectedIndexes())
            if (i >= 0 && i < n)
                base.push_back(i);
        break;
    case PageRange::fromTo:
        // Pages 3 to 5 give the indexes 2, 3 and 4: the last page number serves as the exclusive
        // end. The limits hold even if the members are older than the last change of the document.
        for (int i = std::max(m_rangeFrom, 1) - 1; i < std::min(m_rangeTo, n); ++i)
            base.push_back(i);
        break;
    }
    // Parity is that of the page's number in the whole document.
    std::erase_if(base, [this](int index) {
        // Index 0 is page 1 and so odd. Of pages 3 to 6, the even choice keeps the indexes 3 and
        // 5, pages 4 and 6.
        const bool even = (index + 1) % 2 == 0;
        return (m_apply == evenPages && !even) || (m_apply == oddPage && even);
    });
    return base;
}

// A page the document does not return is skipped, so this list can be shorter than
// selectedPageIndexes.
RZPDFPageList RZPageRangeViewController::selectedPages() const
{
    RZPDFPageList pages;
    if (m_document)
        for (int index : selectedPageIndexes())
            if (RZPDFPagePtr page = m_document->pageAtIndex(index))
                pages.push_back(page);
    return pages;
}

int RZPageRangeViewController::opacityTag() const
{
    return m_opacity->currentData().toInt();
}

int RZPageRangeViewController::rotationTag() const
{
    return m_rotation->currentData().toInt();
}

void RZPageRangeViewController::applyPressed()
{
    // Ends the editing of a field first; a field holding what is no number
    // keeps the focus and the sheet stays open.
    for (QSpinBox *field : {m_from, m_to}) {
        // A disabled field is not part of the choice, so what it holds must not block Apply.
        if (!field->isEnabled())
            continue;
        // An emptied field counts as 0 and is corrected by recomputeAffectedPages: an empty start
        // becomes page 1, an empty end becomes the start page.
        if (field->cleanText().trimmed().isEmpty()) {
            field->setValue(0);
        } else if (!field->hasAcceptableInput()) {
            field->setFocus();
            return;
        }
        // Takes over text that was typed but not yet committed to the field's value.
        field->interpretText();
    }
    recomputeAffectedPages();
    updateState();
    // The recomputing above may have left no page, and this method can also be called without the
    // button, so the disabled button alone is not enough.
    if (selectedPageIndexes().empty())
        return;
    done(1);
}

void RZPageRangeViewController::cancelPressed()
{
    done(0);
}
