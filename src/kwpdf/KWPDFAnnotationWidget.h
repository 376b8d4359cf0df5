#pragma once

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDefaultAppearance.h"

class QFont;

// A form field's widget. Field attributes are read through the field
// hierarchy (inherited /FT, /Ff, /V, /DV, /DA) and written on the field that
// holds the name. The border colour is color(), the background fillColor().
class KWPDFAnnotationWidget : public KWPDFAnnotation, public KWPDFDefaultAppearance
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationWidget>;

    // Field flags by PDF bit number.
    enum FieldFlagBit {
        FieldReadOnly = 1, FieldRequired = 2, FieldNoExport = 3,
        FieldMultiline = 13, FieldPassword = 14, FieldNoToggleToOff = 15, FieldRadio = 16, FieldPushButton = 17,
        FieldCombo = 18, FieldEdit = 19, FieldSort = 20, FieldFileSelect = 21, FieldMultiSelect = 22,
        FieldDoNotSpellCheck = 23, FieldDoNotScroll = 24, FieldComb = 25, FieldRadiosInUnison = 26,
        FieldCommitOnSelChange = 27,
    };

    int widgetType() const override;
    QString fieldType() const;           // "Tx", "Btn", "Ch", "Sig"

    // The fully qualified field name (parts joined with ".").
    QString fieldName() const;
    void setFieldName(const QString &name);
    KWPDFObject value() const;
    // Makes this widget one of the widgets of `other`'s field (a field that
    // is its own widget first gets a field dictionary above it): same-named
    // fields become one field, as other readers expect. Both must be of
    // one document and one field type.
    bool joinFieldOf(const KWPDFAnnotationWidget &other);
    // The reverse of joining: this widget leaves the field it shares with
    // other widgets and becomes a field of its own called `name`, beside
    // the one it left, keeping the field entries it saw there. A widget
    // that is its field's only widget just renames the field.
    bool leaveField(const QString &name);
    // Every widget of this widget's field (the kids of one field share its
    // value), this one included, in the field's order.
    std::vector<Ptr> fieldWidgets() const;
    // Sets the field's value; every widget of the field shows it (a button
    // the state of that name, else /Off).
    void setFieldValue(const KWPDFObject &value);
    KWPDFObject defaultValue() const;
    void setDefaultValue(const KWPDFObject &value);
    // The value as text: a string's or name's text, list items joined with "|".
    QString stringValue() const;

    int fieldFlags() const;
    bool fieldFlag(int bit) const;
    void setFieldFlag(int bit, bool value);
    bool required() const { return fieldFlag(FieldRequired); }
    void setRequired(bool value) { setFieldFlag(FieldRequired, value); }
    bool readOnly() const { return fieldFlag(FieldReadOnly); }
    void setReadOnly(bool value) { setFieldFlag(FieldReadOnly, value); }

    // Border (/MK /BC) and background (/MK /BG).
    QColor color() const override;
    void setColor(const QColor &color) override;
    QColor fillColor() const override;
    void setFillColor(const QColor &color) override;
    bool hasBorder() const;
    void setHasBorder(bool border);
    int rotation() const;                // /MK /R in degrees

    // The default appearance: font name, size (0 = automatic) and colour.
    bool getFontName(QString *name, double *size, QColor *color) const override;
    void setFontName(const QString &name);
    void setFontSize(double size);
    void setTextColor(const QColor &color);
    // The Qt font of a default-appearance font name ("Helv", "TiRo",
    // "Cour" or a base font name) at `size` (12 when 0).
    static QFont fontForName(const QString &name, double size);

protected:
    // The value as shown after the field's format script ran: text and choice fields keep it.
    static inline const QByteArray formattedKey = "RZ_Formatted";
    KWPDFAnnotationWidget() = default;
    // A new widget for `page` (not yet listed on it) with the field entries.
    static bool createWidget(KWPDFAnnotationWidget *widget, const QByteArray &fieldType, const QString &name,
                             const QRectF &rect, const std::shared_ptr<KWPDFPage> &page,
                             const KWPDFObject::Entries &extra = {});
    // The dictionary that holds the field's own entries (/T): the widget or a parent.
    int fieldObjectNumber() const;
    std::vector<int> fieldWidgetNumbers() const;
    KWPDFObject inheritedValue(const QByteArray &key) const;
    bool setFieldEntry(const QByteArray &key, const KWPDFObject &value);
    KWPDFObject mkEntry(const QByteArray &key) const;
    // Writes the default appearance with the given parts (null keeps a part).
    void setDefaultAppearance(const QString *name, const double *size, const QColor *color);
    void setMkEntry(const QByteArray &key, const KWPDFObject &value);
    // The field's /V was just written; its widgets are drawn again after.
    virtual void valueWritten();
    friend struct KWPDFAnnotationAccess;
};
