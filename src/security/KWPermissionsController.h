#pragma once

#include "platform/Document.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class RZPDFDocument;

// The one application-wide controller of the permissions pane, held by the
// application delegate and pointed at the front document. Every value is
// read from the document when asked; changed() tells the pane to read them
// again. Only the owner may change anything: each setter checks owner
// rights itself, whatever the pane's controls allow. Main thread.
class KWPermissionsController : public QObject {
    Q_OBJECT
public:
    enum Preset { PresetAll = 1, PresetPrintFormsComments = 2, PresetPrintForms = 3, PresetNone = 4, PresetCustom = 5 };

    explicit KWPermissionsController(QObject *parent = nullptr);
    ~KWPermissionsController() override;

    // Re-points and refreshes (also with the document already shown).
    void setDocument(platform::Document *document);
    platform::Document *document() const { return m_document; }
    RZPDFDocument *pdfDocument() const;

    // --- Permissions (false without a document) ------------------------------------------
    bool printPermission() const;
    bool hiResPrintPermission() const;
    bool modifyContentPermission() const;
    bool modifyPagesPermission() const;
    bool copyTextAndObjectsPermission() const;
    bool fillFormsPermission() const;
    bool annotatePermission() const;
    bool accessibilityPermission() const;
    // Each writes its permission and the ones it pulls along, and marks the
    // document edited; nothing without owner rights. False when refused.
    bool setPrintPermission(bool on);
    bool setHiResPrintPermission(bool on);
    bool setModifyContentPermission(bool on);
    bool setModifyPagesPermission(bool on);
    bool setCopyTextAndObjectsPermission(bool on);
    bool setFillFormsPermission(bool on);
    bool setAnnotatePermission(bool on);
    bool setAccessibilityPermission(bool on);

    // --- Derived ----------------------------------------------------------------------------
    // Encrypted, with an owner password, opened or unlocked as owner.
    bool ownerPasswordEntered() const;
    bool hasOwnerPassword() const { return ownerPasswordEntered(); }
    bool permissionsEnabled() const { return ownerPasswordEntered(); }
    bool ownerPasswordFieldEnabled() const;
    bool addChangeButtonEnabled() const;
    QString addChangeButtonName() const;
    QString permissionsLabelText() const;
    QString encryptionLabelText() const;
    static QString encryptionName(int type);

    // --- Presets ------------------------------------------------------------------------------
    // The preset the document's permissions match (PresetCustom for none).
    int presetTag() const;
    // Sets all eight permissions; the custom tag changes nothing. Not
    // marked as an edit. False when refused.
    bool applyPreset(int tag);

    // --- Owner password -------------------------------------------------------------------------
    // Unlocks the document with the owner password typed in the pane; a
    // wrong one changes nothing. True when it unlocked as owner.
    bool ownerPasswordEntered(const QString &password);
    // Shows the change sheet on `window`; its answer goes to
    // applyOwnerPasswordChange.
    void addOwnerPassword(QWidget *window);
    // 1 sets `password` as the new owner password, 1002 removes it, other
    // codes do nothing. The open password stays as it is. Takes effect at
    // the next save. False when refused or the engine said no.
    bool applyOwnerPasswordChange(int code, const QString &password, QString *why = nullptr);

    // Called after a document was loaded or unlocked; nothing to do.
    void documentLoaded() {}
    // Called when a document gets the blank page as its first content, and
    // before each save; nothing to do.
    static void blankDocument(platform::Document *) {}
    static void prepareToSave(platform::Document *) {}

signals:
    // Everything shown may have changed.
    void changed();

private:
    bool writePermission(void (RZPDFDocument::*setter)(bool), bool on,
                         std::initializer_list<std::pair<void (RZPDFDocument::*)(bool), bool>> pulled);
    void refresh();

    QPointer<platform::Document> m_document;
};
