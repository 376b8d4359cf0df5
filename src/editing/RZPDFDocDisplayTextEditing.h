#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RZPDFDocDisplay;
class QTextDocument;
class RZPDFTextBoxEdit;
class RZPDFTextImprint;
class QAction;
class QFont;

// The document view's side of text boxes edited in place: a click on a box
// of the shown page with the Select Text and Fill Forms tool, or with the
// other tools a double click or a click on the box selected alone (a drag
// of it moves it instead), starts editing it (two clicks select a word,
// three a paragraph), a click
// elsewhere ends it, and the text commands of the menus
// (font, size, bold, italic, alignment, underline, text and background
// colours, wrapping) go to the box being edited, or to the last one edited
// while it stays on its page. The Edit menu's commands reach the box's text
// view while it has the keys.
class RZPDFDocDisplayTextEditing : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayTextEditing> {
public:
    explicit RZPDFDocDisplayTextEditing(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayTextEditing() override;

    // Starts editing a box on the page of index `pageNo`; with a click (page
    // coordinates) the caret goes there, a word or paragraph selected for
    // two or three clicks. False when the box cannot be edited in place.
    bool startEditing(const std::shared_ptr<RZPDFTextImprint> &box, qint64 pageNo,
                      const QPointF *pagePoint = nullptr, int clickCount = 1);
    // Ends editing; an empty box without background leaves its page.
    void endEditing();
    // The box being edited, else the one edited last (still on its page).
    std::shared_ptr<RZPDFTextImprint> currentBox() const;
    std::shared_ptr<RZPDFTextImprint> editedBox() const;
    // The box of the editing page under a page point, topmost first.
    std::shared_ptr<RZPDFTextImprint> boxAt(const QPointF &pagePoint) const;
    // The box's text view lost the keys: editing ended in the box itself.
    void editingEndedInBox();
    // The press of the document view ended: a press on the box selected
    // alone that left it where it was is a click, and starts editing it.
    void pressEnded();

    // --- Commands (also answered by name along the responder chain) ------------------------
    void align(int alignment);
    void toggleUnderline();
    // Bold (2) or italic (1) on or off over the whole text.
    void toggleFontTrait(int trait);
    // One point larger (3) or smaller (4).
    void modifyFontSize(int tag);
    void showFonts();
    void chooseTextColor();
    void chooseBackgroundColor();
    void removeBackgroundColor();
    void toggleWrap();
    // Makes one command's change on the box, one step named after
    // `actionKey`. While the box is edited its text keeps its own history,
    // and the whole edit becomes one step when it ends.
    void changeBox(const std::shared_ptr<RZPDFTextImprint> &box, const QString &actionKey,
                   const std::function<void(RZPDFTextImprint &)> &change);
    // The font changes of the commands: one point larger (tag 3) or smaller
    // (tag 4); the family, size, weight and slant of a chosen font.
    static std::function<QFont(const QFont &)> sizeStep(int tag);
    static std::function<QFont(const QFont &)> toChosenFont(const QFont &chosen);

    // The Edit menu's commands only while a box's text view has the keys:
    // otherwise they go on along the chain to the document.
    bool respondsTo(const QString &selector) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool forwardToTextView(const QString &selector);
    bool mousePressed(QEvent *event);

    RZPDFDocDisplay &m_view;
    std::weak_ptr<RZPDFTextImprint> m_edited;
    std::weak_ptr<RZPDFTextImprint> m_last;
    // The typing in the edited box, from the start of its editing.
    std::unique_ptr<RZPDFTextBoxEdit> m_typing;
    QElapsedTimer m_lastDoubleClick;
    QPointF m_lastDoubleClickPoint;
    // A press on the box selected alone, until it turns out a click or a drag.
    struct PendingClick {
        std::weak_ptr<RZPDFTextImprint> box;
        qint64 pageNo = 0;
        QPointF pagePoint;
        std::vector<QPointF> controlPoints;
    };
    std::optional<PendingClick> m_pendingClick;
};
