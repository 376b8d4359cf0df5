#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QColor>

// A sticky note: an icon on the page whose text, its engine annotation's
// contents, is read and written in the note window of the view. Its colour
// is the note colour (the engine's fill colour, yellow by default).
class RZPDFAnnotationText : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationText, AnnotationText)
public:
    // The icon a new note gets, at the page's origin (the tool moves it to
    // the click), and the engine size every re-render gives it.
    static constexpr QSizeF iconSize{20, 18};
    static constexpr QSizeF engineSize{24, 20};
    static const QString AnnotationTextKey; // "annotationText"

    // A new note on `page` holding `text`.
    static std::shared_ptr<RZPDFAnnotationText> imprintWithString(const QString &text, RZPDFPage *page);

    // Pulls a note made elsewhere back onto the page before the base reads
    // its place.
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    RZPDFImprintPtr copy() const override;

    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    QColor color() const override { return m_fillColor; }
    void setColor(const QColor &color) override { setFillColor(color); }

    // The closed icon; the open one while a double click is held on it;
    // printed only with the document's notes, numbered.
    void draw(RZCanvas &canvas) override;
    void setPressed(bool down, bool inside);
    bool isPressed() const { return m_mouseDown && m_mouseInside; }
    // Writes the stored dictionary and the fixed engine size at the origin.
    void rerenderInRect(const QRectF &rect) override;
    // Where the icon shows on the page: the file's rectangle as readers
    // place it, the fixed engine size for a note this program drew, else
    // the note's bounds.
    QRectF iconBox() const;
    QRectF paintedBounds() const override { return bounds().united(iconBox()); }
    QVariantMap saveDictionary() const;

    bool canResize() const override { return false; }
    bool supportsPopups() const override { return true; }

private:
    // Drawn here: the stored dictionary holds the note's points, and the
    // file's rectangle has the fixed engine size at the note's corner.
    bool drawnHere() const;
    // The file's rectangle of a note drawn here over `shown` (page space).
    QRectF fileRect(const QRectF &shown) const;

    QColor m_fillColor;
    bool m_mouseDown = false;
    bool m_mouseInside = false;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
