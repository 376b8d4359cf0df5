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
    void pressed(double seconds, const QPointF &pagePoint, Qt::KeyboardModifiers modifiers) override;
    bool key(QKeyEvent &event) override;
    void popUpContextMenu(const QPoint &viewPoint) override;

    void clearSelectedInteractable() override;
    QColor highlightColor() const override;
    void highlightTextSelection() override;

    bool validateCommand(platform::ActionState &state) override;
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
