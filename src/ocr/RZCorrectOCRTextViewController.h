#pragma once

#include <QFrame>

#include <functional>

class QLineEdit;
class QPushButton;

// The small popup in which the user corrects one recognised word: a text
// field holding the word, Apply (Return) and Cancel (Escape). It answers
// its completion handler exactly once per showing: Apply with true and
// the field's text, Cancel with false; closing it any other way (a click
// outside) counts as Cancel.
class RZCorrectOCRTextViewController : public QFrame
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(bool apply, const QString &text)>;

    explicit RZCorrectOCRTextViewController(QWidget *parent = nullptr);

    QLineEdit *correctTextField() const { return m_field; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
    // The popup's width.
    void setWidthConstraint(int width);
    int widthConstraint() const { return m_width; }
    bool didClose() const { return m_didClose; }

    // Without a completion handler these do nothing.
    void apply();
    void cancel();
    void popoverDidShow() { m_didClose = false; }
    void popoverDidClose();

    // Shows it over `rect` (in `view`'s coordinates), below it when there is
    // no room above.
    void showRelativeTo(const QRect &rect, QWidget *view);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool answer(bool applied);

    QLineEdit *m_field = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    CompletionHandler m_completionHandler;
    int m_width = 150;
    bool m_didClose = false;
};
