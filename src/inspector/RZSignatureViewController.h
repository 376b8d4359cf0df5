#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QPointer>

#include <functional>

class QPushButton;
class RZLibraryManager;
class RZPDFDocDisplay;
class RZSignatureView;
class RZSignatureWidthPopUpButton;
class RZSimpleColorInspectorButton;

// The signature sheet: the capture view, the ink colour, the line width,
// Clear, Add to Library, Cancel, Sign and Apply. It reports the outcome once
// per button to its completion handler with a code and the signature data
// and never closes itself; the one who opened it does. Sign (signing
// cryptographically) is enabled exactly while the view holds a signature.
// One per document view, reused for each signature field of it. Shown next
// to the field, it goes at a press outside it (the library panel aside: its
// saved items and shapes are dragged in as the signature).
class RZSignatureViewController : public QFrame, public platform::Companion<RZSignatureViewController> {
    Q_OBJECT
public:
    enum Code : unsigned { Cancel = 0, Apply = 1, SignCryptographically = 101 };
    using CompletionHandler = std::function<void(unsigned code, const QByteArray &signatureData)>;

    explicit RZSignatureViewController(QWidget *parent = nullptr);
    ~RZSignatureViewController() override;

    // Lets a click on a signature field open the sheet: Apply puts the
    // signature into the field as one step of Undo, Sign does that and then
    // goes on to the signing sheet, Cancel changes nothing.
    static void install();

    RZSignatureView *signatureView() const { return m_signatureView; }
    RZSignatureWidthPopUpButton *signatureWidthPopup() const { return m_widthPopup; }
    RZSimpleColorInspectorButton *signatureColorButton() const { return m_colorButton; }
    QPushButton *signButton() const { return m_signButton; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *addToLibraryButton() const { return m_libraryButton; }

    // Replaced at each opening and dropped when the sheet is hidden.
    void setCompletionHandler(CompletionHandler handler) { m_completionHandler = std::move(handler); }
    // The store Add to Library writes to (the shared one unless set); it
    // must outlive the sheet.
    void setLibrary(RZLibraryManager *library) { m_library = library; }

    QColor color() const { return m_color; }
    // The colour of later strokes; none (or a clear colour) is black.
    void setColor(const QColor &color);
    // The view takes the width pop-up's width.
    void changeWidth();
    void apply();
    void signCryptographicallyPressed();
    void cancel();
    void clear();
    // Stores the signature in the library; false when there is none or it
    // could not be stored.
    bool addToLibrary();
    // Shows the field's present appearance as the picture, or nothing.
    void setSignatureAnnotation(const RZPDFImprintPtr &field);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void complete(unsigned code, const QByteArray &data);

    RZSignatureView *m_signatureView = nullptr;
    RZSignatureWidthPopUpButton *m_widthPopup = nullptr;
    RZSimpleColorInspectorButton *m_colorButton = nullptr;
    QPushButton *m_signButton = nullptr;
    QPushButton *m_applyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_libraryButton = nullptr;
    CompletionHandler m_completionHandler;
    RZLibraryManager *m_library = nullptr;
    QColor m_color = Qt::black;
};
