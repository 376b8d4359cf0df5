#pragma once

#include "model/RZPDFPage.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class RZPDFDocDisplay;

// The sheet that edits a submit button's target: an e-mail address or a
// web address (clicking into a field chooses its kind), and whether the
// PDF and the ID and title go with it. One per document window, keeping
// what it last showed.
class KWSubmitSheetViewController : public QDialog {
    Q_OBJECT
public:
    explicit KWSubmitSheetViewController(QWidget *window);

    // Opened by a double click on a submit button (once installed).
    static void install();
    // Opens the sheet for the button; OK writes the target and flags into it.
    static void editInDialogForView(RZPDFDocDisplay &view, const RZPDFImprintPtr &button);

    // 1 e-mail, 2 web address, 0 neither.
    int submitType() const;
    void setSubmitType(int type);
    QString email() const;
    void setEmail(const QString &email);
    QString URLString() const;
    void setURLString(const QString &url);
    bool includePDF() const;
    bool includeIDTitle() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRadioButton *m_emailButton;
    QRadioButton *m_urlButton;
    QLineEdit *m_emailField;
    QLineEdit *m_urlField;
    QCheckBox *m_includePDF;
    QCheckBox *m_includeIDTitle;
};
