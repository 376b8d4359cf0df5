#pragma once

#include "model/imprints/RZPDFTextImprint.h"

#include <QVariantList>

class KWPDFAnnotationFreeText;

// A free-text annotation: a text box drawn straight on the page. It is a
// text object (editing in place, fitting, rendering the appearance), but
// everything a PDF free text owns (contents, font, text colour, fill and
// opacity, border colour, width, dash, cloudy border) lives in the engine
// annotation, and the text always comes from the annotation's contents. It
// shows no popup note.
class RZPDFAnnotationFreeText : public RZPDFTextImprint {
public:
    static const QString FreeTextKey; // "freeText"

    // A new free text of 100 x 50 points at the page origin, filled white.
    static std::shared_ptr<RZPDFAnnotationFreeText> imprintWithString(const QString &text, RZPDFPage *page);
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    Kind kind() const override { return Kind::AnnotationFreeText; }
    RZPDFImprintPtr newInstance() const override { return std::make_shared<RZPDFAnnotationFreeText>(); }
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    RZPDFImprintPtr copy() const override;
    std::shared_ptr<KWPDFAnnotationFreeText> pdfAnnotation() const;

    // --- Geometry and editor --------------------------------------------------------------------------
    QSizeF margin() const override { return QSizeF(1, 2); }
    // Room the border takes: the width rounded up (none without a border),
    // 8 more for a cloud.
    qreal textBorderWidth() const override;
    static qreal borderAllowance(double strokeWidth, bool cloud);
    QRectF computeTextViewFrameRotation(float *rotation) override;

    // --- Text ------------------------------------------------------------------------------------------------
    // The contents in the annotation's font and text colour, as RTF.
    QByteArray textData() const override;
    void fontAttributesInto(std::vector<QFont> &fonts) const override;
    void convertFont(const FontConversion &convert) override;
    bool keepsRichText() const override { return false; }
    // The annotation's quadding (/Q): left, centre or right; a free text
    // cannot be justified, which stands as left.
    void align(RZTextAlignment alignment) override;
    RZTextAlignment alignment() const override;
    // The font the annotation names (the default face when it does not
    // resolve; the default size for a size of 0).
    QFont annotationFont() const;

    // --- Colours, border ------------------------------------------------------------------------------------
    // The border colour.
    void setColor(const QColor &color) override;
    QColor color() const override;
    void setTextColor(const QColor &color) override;
    // The fill; its alpha is the whole annotation's opacity.
    void setTextBackgroundColor(const QColor &color) override;
    QColor textBackgroundColor() const override;
    float strokeWidthF() const;
    void setStrokeWidthF(float width);
    QVariantList patternArray() const;
    void setPatternArray(const QVariantList &pattern);
    bool cloud() const;
    void setCloud(bool on);

    // --- Rendering ----------------------------------------------------------------------------------------------
    void rerenderImprint() override;
    void setOptionsInRenderer(RZPDFImageRenderer &renderer) override;
    void drawIn(RZCanvas &canvas, QObject *view = nullptr) override;
    // False until the object draws itself: the file's own appearance shows.
    bool updated() const { return m_updated; }
    void setUpdated(bool on) { m_updated = on; }

    // --- Scripting ---------------------------------------------------------------------------------------------
    QString contentsFromScript() const;
    // The shown text taken again from the contents once they were written
    // (a script's text goes through RZPDFNoteEdit).
    void showContents();

    bool permissionsAllowEditing() const override;
    bool isUsedWithBaselineGuides() const override { return false; }
    QString displayStringRep() const override;

protected:
    void setUpTextFrame(RZTextFrame &frame) override;
    void setUpTextEditor(RZTextEditor &editor) override;
    QVariantMap makeImprintDictionaryFrom(const QVariantMap &dictionary) override;

private:
    void handTextToAnnotation();
    // The annotation's text colour; invalid when it names none.
    QColor annotationTextColor() const;
    bool m_updated = false;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
