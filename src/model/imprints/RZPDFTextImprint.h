#pragma once

#include "model/imprints/RZPDFImprint.h"
#include "text/RZTextAlignment.h"
#include "text/RZTextRange.h"
#include "text/RZTextViewHost.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QTextDocument;
class RZLayoutManager;
class RZPDFImageRenderer;
class RZPDFTextEditingHost;
class RZTextContainer;
class RZTextEditor;
class RZTextFrame;
class RZTextView;

// The application's own text box: a page object whose content is an
// attributed text (a QTextDocument). The engine object carries the text's
// appearance (a one-page PDF drawn from the text, so the text stays text)
// and a private dictionary the object is rebuilt from when the file is
// opened again:
//
//   "controlPoints"   always
//   "textData"        the whole text as RTF, always
//   "alphaString"     the alpha of text colours RTF cannot carry, always
//                     (empty when every colour is opaque)
//   "backgroundColor" only with a background colour
//   "wrap"            only when wrapping (1)
//   "tag"             "pageNumber", only when the replaced dictionary had one
//   "locked"          always
//
// The dictionary is rebuilt whole at every render. The box lays its text out
// with a text frame of its own (no widget) while it renders, fits or is
// resized interactively; while it is edited in place, the document view
// makes a text view that edits and shows the text. At all other times the
// box draws its stored appearance.
//
// Free-text annotations and text fields derive from it later and replace the
// virtual hooks below.
class RZPDFTextImprint : public RZPDFImprint, public RZTextViewHost {
public:
    static const QString TextDataKey;        // "textData"
    static const QString AlphaStringKey;     // "alphaString"
    static const QString BackgroundColorKey; // "backgroundColor"
    static const QString WrapKey;            // "wrap"
    static const QString TagKey;             // "tag"
    static const QString PageNumberTag;      // "pageNumber"
    // Posted (after the current event) when the text of a box on a page was
    // edited, with the page's document as object and the page under "page".
    static const QString TextWasEditedNotification; // "textWasEditedNotification"
    static const QString PageKey;                    // "page"
    static constexpr QSizeF NewBoxSize{100, 50};
    // The width the natural size of an unwrapped text is measured in.
    static constexpr qreal MeasureWidth = 10000;

    // Queues a call of `fitSizeBox` on `target` (an object answering an
    // invokable fitSizeBox()) ahead of the window's other events. The
    // document view installs it; without one the fit runs on the next turn
    // of the event loop.
    using DeferredFitPoster = void (*)(QObject *target, QObject *window);
    static void setDeferredFitPoster(DeferredFitPoster poster);

    RZPDFTextImprint();
    ~RZPDFTextImprint() override;

    // A new box of 100 x 50 points at the page origin holding `text` (a
    // copy is taken; empty when null), with only "textData" stored until it
    // is first rendered.
    static std::shared_ptr<RZPDFTextImprint> imprintWithTextStorage(const QTextDocument *text, RZPDFPage *page);
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page);

    Kind kind() const override { return Kind::Text; }
    RZPDFImprintPtr newInstance() const override;
    // Reads the background, text (RTF plus alpha) and wrap; renders nothing.
    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // The same class over a copy of the engine object, on no page, with its
    // own copy of the text (rendered anew), points and wrap.
    RZPDFImprintPtr copy() const override;
    QString description() const override;
    // A box being edited stores what has been typed so far.
    void prepareToSave() override;
    QString displayStringRep() const override;
    QString searchStringRep() const override;

    // --- Text -------------------------------------------------------------------------------
    // The "textData" entry of the stored dictionary (a hook: subclasses keep
    // their text elsewhere).
    virtual QByteArray textData() const;
    QTextDocument *textStorage() const { return m_textStorage.get(); }
    // Takes the text (a copy), prepares and renders.
    void setTextStorage(const QTextDocument &text);
    // Copies the text into the present storage and renders.
    void replaceTextStorage(const QTextDocument &text);
    QString plainText() const;

    // --- Geometry ---------------------------------------------------------------------------
    int wrap() const { return m_wrap.value_or(0); }
    bool hasWrap() const { return m_wrap.has_value(); }
    void setWrap(std::optional<int> wrap) { m_wrap = wrap; }
    void resized() override { resized(true); }
    void resized(bool changed);
    void resizedNoChange() { resized(false); }
    void resizedWithRefresh();
    // Fits the box to its text (a hook).
    virtual void fitSizeBox();
    virtual QSizeF margin() const { return QSizeF(0, 1); }
    virtual qreal textBorderWidth() const { return 0; }
    // Equal to the hundredth of a point.
    static bool rectApproxEquals(const QRectF &a, const QRectF &b);
    // (0, height) turned by theta + 180 degrees.
    static QPointF offsetForHeight(qreal height, qreal theta);
    // The text view's frame in the document view (page rectangle plus the
    // page's place in the view); tells the view whether to reflect.
    virtual QRectF computeTextViewFrameRotation(float *rotation);
    bool isUsedWithBaselineGuides() const override { return true; }
    float distanceFromTopToBaselineGuide() const override;

    // --- Rendering --------------------------------------------------------------------------
    // Draws the appearance anew and rewrites the stored dictionary.
    virtual void rerenderImprint();
    void rerenderInRect(const QRectF &rect) override;
    // Places the box; lays nothing out.
    void prepareForDrawing(QObject *view) override;
    // Makes a text frame when there is none, then places the box.
    void prepareTextFrame();
    // Lets go of the frame, and of the editor when there is one.
    void releaseTextFrame();
    // The text laid out now: the editor's while the box is edited in place,
    // else the box's own while it renders, fits or is resized; null otherwise.
    RZTextFrame *textFrame() const;
    // The text view editing the box in place; null when none does.
    RZTextEditor *textEditor() const;
    bool canDrawInBackground() const override { return false; }
    virtual void setOptionsInRenderer(RZPDFImageRenderer &renderer);
    double appearanceFontSize() const { return m_appearanceFontSize; }
    void setAppearanceFontSize(double size) { m_appearanceFontSize = size; }
    QPointF pageLocationOffset() const { return m_pageLocationOffset; }

    // --- Reacting to edits ---------------------------------------------------------------------
    void textChanged();
    void textChangedEnd();
    void textEdited();

    // --- Editing in place --------------------------------------------------------------------------
    // A click that starts editing: where it was (page coordinates) and how
    // many clicks it counted.
    struct MouseDown {
        QPointF pagePoint;
        int clickCount = 1;
    };
    // Starts editing in `docDisplay` (which must be an RZPDFTextEditingHost:
    // it makes the text view) on the page of index `pageNo`; false when no
    // text view can be made.
    bool assignViews(QObject *docDisplay, const std::optional<MouseDown> &mouseDown, qint64 pageNo);
    // Puts the caret at a page point, or selects the word (two clicks) or
    // the paragraph (three) there.
    void placeCaret(const QPointF &pagePoint, int clickCount);
    virtual void setFocus(QObject *docDisplay);
    void selectRange(const RZTextRange &range);
    void selectAndSetFocus(QObject *docDisplay);
    void clearSelection();
    bool hasFirstResponder() const;
    void commitViews(QObject *docDisplay) override;
    // Ends editing: validates, renders, removes and releases the text view.
    void resignViews(QObject *docDisplay) override;
    void noMoreDrawingIn(QObject *view) override;
    virtual bool permissionsAllowEditing() const;
    bool isEditing() const;
    bool hitTest(const QPointF &point) const override;
    std::optional<RZBezierPath> selectionOutlinePath() const override { return boundsPath(); }

    // --- Drawing -------------------------------------------------------------------------------------
    void drawIn(RZCanvas &canvas, QObject *view = nullptr) override;
    void drawPrerenderedText(RZCanvas &canvas, QObject *view);
    void drawBackground(RZCanvas &canvas);
    // The stored appearance, as every page object draws it.
    void superdrawIn(RZCanvas &canvas, QObject *view) { RZPDFImprint::drawIn(canvas, view); }

    // --- Text attributes ---------------------------------------------------------------------------------
    // Every font run goes through `convert` (the text view's font when the
    // text is empty), then the box renders.
    using FontConversion = std::function<QFont(const QFont &)>;
    virtual void convertFont(const FontConversion &convert);
    virtual void align(RZTextAlignment alignment);
    virtual RZTextAlignment alignment() const;
    // Whether the text keeps runs of its own (underline, mixed fonts); a
    // comment's text is plain, in the annotation's one font.
    virtual bool keepsRichText() const { return true; }
    bool underline() const;
    void setUnderline(bool on);
    virtual void fontAttributesInto(std::vector<QFont> &fonts) const;

    // --- Colours -------------------------------------------------------------------------------------------
    // Black (or none) leaves the text without a colour.
    virtual void setTextColor(const QColor &color);
    virtual QColor textColor() const;
    // Invalid: none.
    virtual void setTextBackgroundColor(const QColor &color);
    virtual QColor textBackgroundColor() const { return m_backgroundColor; }
    // The text colour; an invalid colour changes nothing.
    void setColor(const QColor &color) override;
    QColor color() const override { return textColor(); }
    double alpha() const { return textColor().alphaF(); }
    void setAlpha(float alpha);
    double backgroundAlpha() const;
    void setBackgroundAlpha(float alpha);

    // --- Script text -----------------------------------------------------------------------------------------
    void setTextStorageFromScript(const QString &text);
    void setTextStorageFromScript(const QTextDocument &text);
    // The text, after a fit is scheduled for the next turn of the event loop.
    QTextDocument *textStorageFromScript();

    // --- Text view host ------------------------------------------------------------------------------------------
    void focusDocumentView(RZTextView *view) override;
    QString accessibilityTitleForTextView(const RZTextView *view) const override;
    // The text view lost the keys: editing ends.
    void textViewDidResignFirstResponder(RZTextView *view) override;

protected:
    // Hooks of the subclasses.
    // Sets up a new frame (an editor's too) once it is placed.
    virtual void setUpTextFrame(RZTextFrame &frame);
    // Sets up a new editor, after its frame.
    virtual void setUpTextEditor(RZTextEditor &editor);
    virtual QVariantMap makeImprintDictionaryFrom(const QVariantMap &dictionary) { return dictionary; }
    virtual void beginPrepareTextStorageForRendering() {}
    virtual void endPrepareTextStorageForRendering() {}
    virtual void validateFieldValue() {}
    // The text stored in the engine object; null when it has none.
    virtual std::unique_ptr<QTextDocument> createTextStorageFromImprint(const EngineImprint &engine);
    void installTextStorage(std::unique_ptr<QTextDocument> text);
    // The page reports a change of the box (bounds as both rectangles).
    void reportChanged(bool rotated);
    void fitSizeBoxInternal();
    // A box grown past the page's right edge comes back onto the page.
    void keepOnPage();
    // Whether drawing the appearance is held (see RenderHold); a held one
    // is noted as due. Overrides of rerenderImprint ask it first.
    bool renderHeld();

private:
    class Observer;
    // While one lives, a new appearance is only noted as due and is drawn
    // once when the outermost ends: fitting a box moves and sizes it in
    // several steps, each of which would lay out and draw the whole text.
    class RenderHold;
    QVariantMap storedDictionaryForRender() const;
    RZPDFTextEditingHost *editingHost() const;
    RZLayoutManager *measureLayout() const;
    bool prepareTextEditor(QObject *docDisplay);
    void setWholeTextFontSize(double size);
    void placeTextFrame(RZTextFrame &frame);
    void removeTextViewFromSuperview();
    void releaseCachedImprint();

    std::unique_ptr<QTextDocument> m_textStorage;
    // The frame of the box's own, and the editor the document view made
    // (guarded: its view may delete it first).
    std::unique_ptr<RZTextFrame> m_frame;
    RZTextEditor *m_editor = nullptr;
    QPointer<QObject> m_editorGuard;
    QColor m_backgroundColor;
    mutable std::unique_ptr<RZTextContainer> m_measureContainer;
    mutable std::unique_ptr<RZLayoutManager> m_measureLayout;
    std::optional<int> m_wrap;
    QSizeF m_lastDrawnSize;
    bool m_textViewCreatedForScaling = false;
    QPointF m_pageLocationOffset;
    double m_appearanceFontSize = 0;
    QPointer<QObject> m_editingIn;
    bool m_resigning = false;
    int m_renderHolds = 0;
    bool m_renderDue = false;
    std::unique_ptr<Observer> m_observer;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
