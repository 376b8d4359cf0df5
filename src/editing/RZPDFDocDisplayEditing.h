#pragma once

#include "view/RZPDFDocDisplayEditor.h"

// The editing tools of a document view: what the view asks of them.
// `install` makes every document view made afterwards editable, with the
// editing companions, and fills the table of tools
// (RZPDFDocDisplayTools); the application and the test programs call it
// once at start.
class RZPDFDocDisplayEditing final : public RZPDFDocDisplayEditor {
public:
    using RZPDFDocDisplayEditor::RZPDFDocDisplayEditor;

    static void install();

    std::unique_ptr<RZPDFDocDisplayInputHandler> makeHandler(RZPDFDocDisplayGesture &gesture) override;
    bool grabsImprint(int paletteState, const RZPDFImprint &imprint) const override;
    void pressed(double seconds, const QPointF &pagePoint, Qt::KeyboardModifiers modifiers, bool measureTool) override;
    void released(double seconds) override;
    bool key(QKeyEvent &event) override;
    void popUpContextMenu(const QPoint &viewPoint) override;
    bool isCreatingObject() const override;
    void releaseObjectBeingCreated() override;

    void clearSelectedInteractable() override;
    std::optional<QCursor> handleCursorAt(const QPointF &viewPoint) const override;
    void drawHandles(QPainter &painter, const RZPDFViewGeometry &geometry) override;
    void drawMeasurement(QPainter &painter, const RZPDFViewGeometry &geometry) override;
    QColor highlightColor() const override;
    void highlightTextSelection() override;

    void validateCommand(platform::ActionState &state) override;
    bool okToRotate() const override;
    void followEdit(bool removed, const QVariantMap &info) override;

    RZPDFImprintPtr focusedField() const override;
    RZPDFImprintPtr editedBox() const override;
    void toggleButton(const RZPDFImprintPtr &field) override;
    void focusFirstFormField(bool pageShownOnly = false) override;
    void endEditing() override;
    void boxEditingEnded() override;
    void followPages(PagesChange change, const RZPDFPagePtr &page = nullptr) override;
    bool isNoteWindow(const QWidget *widget) const override;
};
