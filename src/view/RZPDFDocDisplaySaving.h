#pragma once

#include "model/RZPDFDocument.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class RZPDFAnnotationWidget;
class RZPDFDocDisplay;
class RZSpeechSynthesizer;

// What the document view does with Save and Save As before the document
// writes (it is ahead of the document in the responder chain): it finishes
// the editing in progress, refuses to save a validly signed document in
// place, and warns about the first required form field left empty. It also
// offers the document's file to other programs (mail, another
// application) and reads text aloud. Owned by the view (view.saving());
// main thread only.
class RZPDFDocDisplaySaving : public QObject, public platform::Responder {
public:
    // Return codes of the required-field sheet's buttons.
    enum { SaveAnywayCode = 1000, GoToPageCode = 1001, CancelCode = 1002 };

    explicit RZPDFDocDisplaySaving(RZPDFDocDisplay &view);
    ~RZPDFDocDisplaySaving() override;

    void saveDocument(QAction *sender = nullptr);
    void saveDocumentAs(QAction *sender = nullptr);
    // The first form field, page by page, that is required and has no value.
    static std::shared_ptr<RZPDFAnnotationWidget> formFieldRequiredAndNotFilled(const RZPDFDocument &document);

    // A menu of the ways to hand the document's file on, shown under the
    // sender's button (or at the pointer).
    void share(QAction *sender = nullptr);
    bool canShare() const;
    // The menu share() shows while it is open.
    QMenu *shareMenu() const;
    // Opens a new message with the file attached, or the file in the
    // desktop's application for it.
    bool mailFile();
    bool openInOtherApplication();
    // File ▸ Mail Document… and Mail Flattened Document…: a copy of the
    // document, as it is now or drawn flat, in a new message; a document
    // that may not be printed in full asks for its owner password first.
    void mailDocument(QAction *sender = nullptr);
    void mailFlattenedDocument(QAction *sender = nullptr);

    // Reads the selected text, or else the editing page's text; a reading
    // in progress stops first.
    void startSpeaking(QAction *sender = nullptr);
    void stopSpeaking(QAction *sender = nullptr);
    bool isSpeaking() const;
    // The text selected in the page text, pages in order.
    QString selectedText() const;

private:
    // Warns about an empty required field in a sheet on `window`; false
    // when there is none and saving may go on.
    bool warnAboutRequiredField(QWidget *window);
    // Ends the editing in progress and checks the required fields; false
    // when the user was asked what to do instead.
    bool readyToSave();
    QString filePath() const;

    RZPDFDocDisplay &m_view;
    std::unique_ptr<RZSpeechSynthesizer> m_speechSynthesizer;
    QPointer<QMenu> m_shareMenu;
};
