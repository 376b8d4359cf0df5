#pragma once

#include "editing/RZPDFNoteSizeDragView.h"
#include "model/imprints/RZPDFNoteEditor.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

class RZPDFAnnotation;
class RZPDFDocDisplay;
class RZPDFNoteAnimation;

// The note editor of one annotation in one document view: opens its note
// window (RZPDFNoteSizeDragView) in place, writes the edited text, the
// author and the date into the annotation, keeps the window's place in the
// annotation's popup (relative to the page, in the page's own PDF
// coordinates) and the popup's open flag, which the file keeps. Made and
// owned by RZPDFDocDisplayNotes; main thread only.
class RZPDFNoteController : public QObject, public RZPDFNoteEditor {
    Q_OBJECT
public:
    // The size a note window first opens with (points).
    static constexpr QSizeF defaultSize{200, 150};

    RZPDFNoteController(RZPDFDocDisplay &view, const std::shared_ptr<RZPDFAnnotation> &annotation);
    ~RZPDFNoteController() override;

    std::shared_ptr<RZPDFAnnotation> annotation() const { return m_annotation.lock(); }
    RZPDFNoteSizeDragView *frameView() const { return m_frame; }

    // Opens, focuses (with `takeKeys`) or closes the note by the popup's
    // open flag; `byUser` (a double click, the note tool) toggles the flag
    // first.
    void assignViews(bool byUser, qint64 pageNo, bool takeKeys = true);
    // The close box, Escape and closePopup: commits and closes.
    void windowWillClose();
    // The delete box: a sticky note goes, any other annotation loses its note.
    void deleteNote();
    // The user moved or resized the window.
    void windowFrameChanged();
    // Stores the window's place in the popup; whether it changed.
    bool savePopUpRectChanged();
    // Places the window in the view after a scroll or zoom.
    void place();
    void makeFirstResponder();
    void selectAndSetFocus();

    // --- RZPDFNoteEditor -------------------------------------------------------------------------
    bool isHidden() const override;
    QString noteText() const override;
    void setNoteText(const QString &text) override;
    bool commitTextChange() override;
    void setWindowColor(const QColor &color) override;
    void tearDown() override;

signals:
    // The editor is gone (torn down); its owner forgets it.
    void finished(RZPDFNoteController *controller);

private:
    void buildFrame();
    void finishClose(bool changed, bool remove);
    // Ends a flight under way at once.
    void finishAnimation();
    // The annotation's rectangle in the view's widget pixels.
    QRect annotationRectInWidget() const;
    QRectF pageRect() const;
    bool mayModifyAnnotations() const;

    QPointer<RZPDFDocDisplay> m_view;
    std::weak_ptr<RZPDFAnnotation> m_annotation;
    QPointer<RZPDFNoteSizeDragView> m_frame;
    QPointer<RZPDFNoteAnimation> m_animation;
    QString m_noteText;
    qint64 m_pageNo = 0;
    bool m_resigning = false;
    bool m_tornDown = false;
};
