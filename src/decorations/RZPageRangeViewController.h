#pragma once

#include "model/RZPDFDocument.h"
#include "sidebars/thumbnails/RZPageSelection.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RZPDFDocument;

// The sheet in which the pages a watermark goes on are chosen: all pages,
// the pages selected in the sidebar (a copy taken when the sheet is made)
// or a from-to range, then all, even or odd pages of that choice by their
// number in the document; it carries the watermark's opacity (item data: a
// percentage) and rotation (item data: degrees). Apply ends it with 1,
// Cancel with 0. Made for one use; main thread only.
class RZPageRangeViewController : public QDialog {
    Q_OBJECT
public:
    enum ApplySelection { allPages = 0, evenPages = 1, oddPage = 2 };
    enum class PageRange { fromTo, all, selection };

    RZPageRangeViewController(const RZPageSelection &selectedPages, RZPDFDocument &document,
                              QWidget *parent = nullptr);

    // The pages the range and the apply-to choice designate, in document order.
    RZPDFPageList selectedPages() const;
    std::vector<int> selectedPageIndexes() const;
    ApplySelection apply() const { return m_apply; }
    PageRange range() const { return m_range; }

    // Clamps the fields to the document, reads the controls and shows the
    // count; Apply is enabled only when a page is designated.
    void recomputeAffectedPages();
    void applyPressed();
    void cancelPressed();

    // The chosen opacity in percent and rotation in degrees.
    int opacityTag() const;
    int rotationTag() const;

    QRadioButton *allButton() const { return m_allButton; }
    QRadioButton *selectionButton() const { return m_selectionButton; }
    QRadioButton *fromButton() const { return m_fromButton; }
    QSpinBox *fromPageTextField() const { return m_from; }
    QSpinBox *toPageTextField() const { return m_to; }
    QComboBox *applyToPopUpButton() const { return m_applyTo; }
    QComboBox *opacityPopUpButton() const { return m_opacity; }
    QComboBox *rotationPopupButton() const { return m_rotation; }
    QLabel *pagesAffectedTextField() const { return m_affected; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    void updateRange();
    void updateState();
    int pageCount() const;

    RZPageSelection m_selectedPagesInSidebar;
    QPointer<RZPDFDocument> m_document;
    ApplySelection m_apply = allPages;
    PageRange m_range = PageRange::all;
    int m_rangeFrom = 1, m_rangeTo = 1;

    QRadioButton *m_allButton = nullptr;
    QRadioButton *m_selectionButton = nullptr;
    QRadioButton *m_fromButton = nullptr;
    QSpinBox *m_from = nullptr;
    QSpinBox *m_to = nullptr;
    QComboBox *m_applyTo = nullptr;
    QComboBox *m_opacity = nullptr;
    QComboBox *m_rotation = nullptr;
    QLabel *m_affected = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
