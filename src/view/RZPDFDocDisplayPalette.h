#pragma once

#include "platform/Responder.h"

#include <QString>

class QAction;
class RZPDFDocDisplay;

// The editing bar's group of a palette state, the "viewState" of the
// tool-changed notification: 0 selection tools, 2 text and markup tools, 3
// shapes, 4 form fields (never 1).
int RZPDFToolStateFromPaletteState(int paletteState);

// User info keys of RZPDFDocDisplayToolChangedNotification.
extern const QString RZPDFDocDisplayViewStateKey;      // "viewState"
extern const QString RZPDFDocDisplayMenuStateKey;      // "menuState"
extern const QString RZPDFDocDisplayMenuStateOnlyKey;  // "menuStateOnly"

// The document view's current tool (its palette state), the setters that
// tidy the selections when the tool changes, and the tool commands of the
// menus and the editing bar ("toolEdit:", "toolShapeItem:" with the item's
// tag, ...). Owned by the view (view.toolPalette()); answers the commands as
// a companion of the view. Main thread only.
class RZPDFDocDisplayPalette : public platform::Responder {
public:
    enum State {
        SelectObjects = 1,
        SelectTextAndFillForms = 3,
        SelectRectangle = 4,
        HighlightText = 5,
        Measure = 6,
        Hand = 7,
        FormTextField = 10,
        FormCheckBox = 11,
        FormRadioButton = 12,
        FormPopUp = 13,
        FormList = 14,
        FormSignature = 15,
        FormSubmit = 16,
        TextBox = 20,
        Note = 21,
        Link = 22,
        Comment = 24,
        Cloud = 25,
        FileAttachment = 26,
        Sound = 27,
        Polygon = 98,
        Scribble = 99,
        ShapeRectangle = 100,
        ShapeOval = 101,
        ShapeLine = 102,
        ShapeRoundedRectangle = 103,
        SelectFine = 1001,
    };

    explicit RZPDFDocDisplayPalette(RZPDFDocDisplay &view);

    int paletteState() const { return m_paletteState; }
    bool highlightWithinText() const { return m_highlightWithinText; }
    void setHighlightWithinText(bool on) { m_highlightWithinText = on; }

    // --- Predicates ----------------------------------------------------------------------
    bool paletteItemSelects() const { return m_paletteState == SelectObjects; }
    bool paletteItemSelectsFine() const { return m_paletteState == SelectFine; }
    bool paletteItemFillsFormAndSelectsText() const { return m_paletteState == SelectTextAndFillForms; }
    bool paletteItemSelectsRect() const { return m_paletteState == SelectRectangle; }
    bool paletteItemHighlightsText() const { return m_paletteState == HighlightText; }
    bool paletteItemMeasures() const { return m_paletteState == Measure; }
    bool paletteItemIsHand() const { return m_paletteState == Hand; }
    bool paletteItemIsTextTool() const { return m_paletteState == TextBox; }
    bool paletteItemIsNoteTool() const { return m_paletteState == Note; }
    bool paletteItemIsURLLinkTool() const { return m_paletteState == Link; }
    bool paletteItemIsFreeTextTool() const { return m_paletteState == Comment; }
    bool paletteItemIsCloudTool() const { return m_paletteState == Cloud; }
    bool paletteItemIsFileAttachmentTool() const { return m_paletteState == FileAttachment; }
    bool paletteItemIsSoundTool() const { return m_paletteState == Sound; }
    bool paletteItemIsPolygonTool() const { return m_paletteState == Polygon; }
    bool paletteItemIsScribbleTool() const { return m_paletteState == Scribble; }
    bool paletteItemIsShapeTool(int state) const { return m_paletteState == state; }
    bool paletteItemIsFormTool(int state) const { return m_paletteState == state; }
    // The line shape: of the four built-in shapes only the line is a path
    // of two elements.
    bool paletteItemIsLine() const { return m_paletteState == ShapeLine; }
    // A tool that creates objects (the highlighter draws freehand when it
    // is not over page text).
    bool paletteItemIsTool() const
    {
        return unsigned(m_paletteState) > 9u || (m_paletteState == HighlightText && !m_highlightWithinText);
    }
    // Dragging a handle always scales.
    bool paletteItemRotates() const { return false; }
    bool paletteItemRotatesAboutCenter() const { return false; }

    // --- Setters ------------------------------------------------------------------------------
    // The central setter: tidies the selections for the new tool and
    // redisplays every time; announces the tool only when it changed.
    void setPaletteState(int state);
    // The same, then nothing stays selected.
    void setPaletteItem(int state);
    void setPaletteItemSelects();
    void setPaletteItemSelectsFine();
    void setPaletteItemFillsFormAndSelectsText();
    void setPaletteItemFillsFormAndSelectsTextLeavingSelection();
    void setPaletteItemHighlightsText();
    void setPaletteItemSelectsRect(bool clearObjects);
    void setPaletteItemSelectsRect();
    void setPaletteItemMeasures() { setPaletteState(Measure); }
    void setPaletteItemIsHand() { setPaletteState(Hand); }
    // New objects were inserted: the palettes refresh from the selection.
    void setPaletteItemShouldSelect();
    void savePaletteState() { m_savedPaletteState = m_paletteState; }
    void restorePaletteState();
    int savedPaletteState() const { return m_savedPaletteState; }
    // The tool the editing bar is locked on (it keeps the tool after each
    // new object), 0 when not locked; set by the editing bar.
    int editingBarLockedTool() const { return m_editingBarLockedTool; }
    void setEditingBarLockedTool(int state) { m_editingBarLockedTool = state; }

    // --- Tool actions ----------------------------------------------------------------------
    void toolEdit(QAction *sender);
    void toolEditFine(QAction *sender);
    void toolSelectText(QAction *sender);
    void toolHighlightText(QAction *sender);
    void toolSelectRect(QAction *sender);
    void toolMeasurement(QAction *sender);
    void toolHand(QAction *sender);
    void toolText(QAction *sender);
    void toolNote(QAction *sender);
    void toolURLLink(QAction *sender);
    void toolComment(QAction *sender);
    void toolCloud(QAction *sender);
    void toolFileAttachment(QAction *sender);
    void toolSound(QAction *sender);
    void toolPolygon(QAction *sender);
    void toolScribble(QAction *sender);
    // The sender's tag is the state (100-103, 10-16); other tags are ignored.
    void toolShapeItem(QAction *sender);
    void toolFormItem(QAction *sender);

    // The palette state a tool command chooses (by its tag for the shape and
    // form items); 0 for none.
    static int paletteStateForAction(const QString &selector, int tag);

private:
    // Ends in-place editing of a page object and hides the image overlays.
    void endObjectEditing();
    void postToolChanged(const QVariantMap &userInfo);

    RZPDFDocDisplay &m_view;
    int m_paletteState = SelectTextAndFillForms;
    int m_savedPaletteState = 0;
    int m_editingBarLockedTool = 0;
    bool m_highlightWithinText = false;
};
