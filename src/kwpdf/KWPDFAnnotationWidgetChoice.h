#pragma once

#include "kwpdf/KWPDFAnnotationWidget.h"

#include <QPair>
#include <QStringList>
#include <QVariantMap>

// Combo boxes and list boxes. Each option has a display text and an export
// value (the same when the file gives only one).
class KWPDFAnnotationWidgetChoice : public KWPDFAnnotationWidget
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidgetChoice>;

    static Ptr initChoice(const QString &name, bool isCombo, const std::shared_ptr<KWPDFPage> &page);

    bool combo() const;
    void setCombo(bool combo);
    bool allowEdit() const;
    void setAllowEdit(bool edit);
    bool multiSelect() const;
    void setMultiSelect(bool multi);

    // Options as (export value, display text).
    QList<QPair<QString, QString>> options() const;
    void setOptions(const QList<QPair<QString, QString>> &options);
    int optionCount() const;
    QString valueForItemAtIndex(int index) const;      // display text
    QString exportValueForIndex(int index) const;
    int exportIndexForValue(const QString &value) const; // -1 when no option has it
    QString exportValueForTitle(const QString &title) const;
    // One map per option: {"name": display text, "value": export value}.
    QList<QVariantMap> optionsController() const;
    QStringList itemTitles() const;
    // The rows the value chooses, in ascending order.
    QList<int> selectedRows() const;

    // The text shown after formatting (kept with the field).
    QString formattedValue() const;
    void setFormattedValue(const QString &value);
    // A combo box's typed text: it becomes the value.
    void setExportValue(const QString &value);

    // Drawn here: a combo box shows its value (an export value as the
    // option's display text) in the default-appearance font, left-aligned
    // and centred vertically, and a black arrow near the right edge; a list
    // its rows from the top index (/TI), the chosen ones highlighted.
    void update() override;

protected:
    KWPDFAnnotationWidgetChoice() = default;
    void valueWritten() override;
    friend struct KWPDFAnnotationAccess;
};
