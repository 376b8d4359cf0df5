#pragma once

#include "kwpdf/KWPDFImprint.h"

#include <QColor>
#include <QDateTime>
#include <QList>

#include <map>
#include <memory>

class KWPDFAction;
class KWPDFAnnotationPopup;
class KWPDFDocument;
class KWPDFPage;

// A PDF annotation as an engine page object. It lives in one engine document
// (the document of its page, or a private one while it is on no page) and is
// named by its object number there; one wrapper exists per annotation, so
// wrappers compare by identity. Geometry is in engine page space (PDF space).
//
// The private dictionary is kept under /RZ_Private in the annotation
// dictionary; location and size are the annotation's /Rect.
class KWPDFAnnotation : public KWPDFImprint
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotation>;

    // Annotation types: the 1-based position of the subtype in the PDF
    // Reference's table of annotation types; 0 for a subtype not in it.
    enum AnnotationType : quint8 {
        UnknownType = 0,
        Text = 1, Link = 2, FreeText = 3, Line = 4, Square = 5, Circle = 6, Polygon = 7, PolyLine = 8,
        Highlight = 9, Underline = 10, Squiggly = 11, StrikeOut = 12, Stamp = 13, Caret = 14, Ink = 15,
        Popup = 16, FileAttachment = 17, Sound = 18, Movie = 19, Widget = 20, Screen = 21,
        PrinterMark = 22, TrapNet = 23, Watermark = 24, ThreeD = 25, Redact = 26,
    };
    // Widget types (0 for an annotation that is not a widget or a field of
    // unknown kind).
    enum WidgetType : quint8 { NoWidget = 0, TextWidget = 1, ButtonWidget = 2, ChoiceWidget = 3, SignatureWidget = 4 };
    // Annotation flags by PDF bit number (bit 1 is the lowest).
    enum FlagBit {
        FlagInvisible = 1, FlagHidden = 2, FlagPrint = 3, FlagNoZoom = 4, FlagNoRotate = 5, FlagNoView = 6,
        FlagReadOnly = 7, FlagLocked = 8, FlagToggleNoView = 9, FlagLockedContents = 10,
    };
    // Additional-action triggers, numbered from 0 in PDF order: annotation
    // triggers, then the page's, then the form field's, then the document's.
    enum Trigger {
        TriggerEnter = 0, TriggerExit = 1, TriggerMouseDown = 2, TriggerMouseUp = 3, TriggerFocus = 4,
        TriggerBlur = 5, TriggerPageOpenAnnotation = 6, TriggerPageCloseAnnotation = 7,
        TriggerPageVisible = 8, TriggerPageInvisible = 9, TriggerPageOpen = 10, TriggerPageClose = 11,
        TriggerKeystroke = 12, TriggerFormat = 13, TriggerValidate = 14, TriggerCalculate = 15,
        TriggerWillClose = 16, TriggerWillSave = 17, TriggerDidSave = 18, TriggerWillPrint = 19,
        TriggerDidPrint = 20,
    };
    // The PDF key of a trigger ("E", "Fo", "O", "K", ...); empty when unknown.
    static QByteArray triggerKey(int trigger);

    // Subtype name <-> annotation type.
    static int annotationTypeForSubtype(const QByteArray &subtype);
    static QByteArray subtypeForAnnotationType(int type);

    int imprintType() const override { return AnnotationImprint; }

    // --- kind ---
    int annotationType() const;
    QString annotationTypeName() const;   // the subtype, "Unknown" when there is none
    QString subtype() const;
    virtual int widgetType() const { return NoWidget; }

    // --- identity and dictionary ---
    std::shared_ptr<KWPDFDocument> annotationDocument() const;
    int objectNumber() const;
    // The annotation dictionary as it stands (read "AP", "BM", ...).
    KWPDFObject annotDict() const;
    KWPDFObject objectForKey(const QByteArray &key) const;
    // Writes one entry of the annotation dictionary (an invalid value removes it).
    bool setObjectForKey(const QByteArray &key, const KWPDFObject &value);

    // --- texts ---
    QString contents() const;
    void setContents(const QString &contents);
    virtual QString title() const;           // author (/T)
    virtual void setTitle(const QString &title);
    QString subject() const;
    void setSubject(const QString &subject);
    QDateTime modified() const;               // invalid when absent or unreadable
    void setModified(const QDateTime &date);
    QString tooltip() const;                  // /TU of a field, else /Contents
    void setTooltip(const QString &tooltip);

    // --- colours (an invalid QColor is none) ---
    virtual QColor color() const;
    virtual void setColor(const QColor &color);
    virtual QColor fillColor() const;         // interior colour
    virtual void setFillColor(const QColor &color);
    // The colour for drawing with QPainter (the same colour).
    QColor xosColor() const { return color(); }
    double opacity() const;                   // /CA, 1 when absent
    void setOpacity(double alpha);

    // --- border ---
    virtual double strokeWidth() const;       // /BS /W (or /Border), 1 when absent
    virtual void setStrokeWidth(double width);
    // The dash pattern; strokePatternCount is its length (0 when solid).
    QList<double> strokePattern() const;
    int strokePatternCount() const { return int(strokePattern().size()); }
    void setStrokePattern(const QList<double> &pattern);

    // --- flags ---
    int annotationFlags() const;
    bool flag(int bit) const;
    void setFlag(int bit, bool value);
    bool isLocked() const { return flag(FlagLocked); }
    bool flagPrint() const { return flag(FlagPrint); }
    void setFlagPrint(bool value) { setFlag(FlagPrint, value); }
    bool isHidden() const { return flag(FlagHidden); }
    bool isNoView() const { return flag(FlagNoView); }
    // Whether the document's layer configuration hides the annotation's layer
    // (its /OC), as readers hide it; a popup goes with its parent.
    bool isOnHiddenLayer() const;

    // --- popup note ---
    std::shared_ptr<KWPDFAnnotationPopup> popup() const;
    void setPopup(const std::shared_ptr<KWPDFAnnotationPopup> &popup);
    // The annotation's popup, made (closed, beside the annotation or in
    // `rect` when it is not empty) when it has none.
    std::shared_ptr<KWPDFAnnotationPopup> createDefaultPopupWithRect(const QRectF &rect);

    // --- actions ---
    std::map<int, std::shared_ptr<KWPDFAction>> additionalActions() const;
    std::shared_ptr<KWPDFAction> actionForAdditionalActionType(int trigger) const;
    // The action run on mouse up: /A, else the /AA /U trigger.
    std::shared_ptr<KWPDFAction> mouseUpAction() const;

    // --- appearance ---
    // Rebuilds a stale appearance now (kinds the engine can draw).
    virtual void update();
    bool hasAppearance() const;

    // --- KWPDFImprint ---
    std::shared_ptr<KWPDFDocument> document() const override;
    bool setDocument(const std::shared_ptr<KWPDFDocument> &document, KWPDFError *error = nullptr) override;
    QVariantMap dictionary() const override;
    void setDictionary(const QVariantMap &dictionary) override;
    QPointF location() const override;
    void setLocation(const QPointF &location) override;
    QSizeF size() const override;
    void setSize(const QSizeF &size) override;
    QTransform matrix() const override;
    void setMatrix(const QTransform &matrix) override;
    bool flatten() const override;
    void setFlatten(bool flatten) override;
    QByteArray pdfDataForAppearance(const QString &which = QStringLiteral("N")) const override;
    KWPDFObject appearance() const override;
    bool setAppearance(const KWPDFObject &appearance) override;
    KWPDFImprint::Ptr copy() const override;

    struct Ref;
    Ref *ref() const { return m_ref.get(); }

protected:
    KWPDFAnnotation();
    // Geometry of the kind moved with the rectangle (ink strokes, vertices).
    virtual void moveGeometry(const QRectF &from, const QRectF &to);
    // Marks the appearance stale: it is rebuilt before it is next read or saved.
    void appearanceChanged();
    // Makes a new annotation of `subtype` for `page` (in the page's document,
    // not yet listed on it), or in a private document when page is null.
    static bool createRaw(KWPDFAnnotation *annotation, const QByteArray &subtype, const QRectF &rect,
                          const std::shared_ptr<KWPDFPage> &page, const KWPDFObject::Entries &extra = {});
    friend struct KWPDFAnnotationAccess;

private:
    std::unique_ptr<Ref> m_ref;
};
