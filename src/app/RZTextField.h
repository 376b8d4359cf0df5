#pragma once

#include <QLineEdit>

class RZPDFDocDisplay;

// A text field of the document toolbar (page number, zoom). Page Up and Page
// Down typed in it page the document, keys it does not use itself go on to
// the document view, and its text is dimmed while its window is behind
// another.
class RZTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit RZTextField(QWidget *parent = nullptr);

    // The document view of the field's window (or of its parent window).
    RZPDFDocDisplay *docDisplay() const;
    // The window came to the front or left it: normal or dimmed text.
    void updateTextColor();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
