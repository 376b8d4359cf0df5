#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class KWPDFDestination;
class KWPDFFile;
class RZPDFAnnotationFileAttachment;
class RZPDFAnnotationLink;
class RZPDFAnnotationSound;
class RZPDFDocDisplay;

// The document view's links, file attachments and sounds: following a link, the sheets that set a link's
// target, a file to attach and a sound, and the commands on the selected
// attachments (extract, open). Reached as RZPDFDocDisplayLinksAndFiles::of(view).
class RZPDFDocDisplayLinksAndFiles : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayLinksAndFiles> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayLinksAndFiles(RZPDFDocDisplay &view);

    // Opens a PDF file in this application at the destination (installed by
    // the application; nothing without one).
    using PDFOpener = std::function<void(const QString &path, const std::shared_ptr<KWPDFDestination> &destination)>;
    static void setPDFOpener(PDFOpener opener);
    // Hands a URL to the desktop (by default xdg-open, started directly,
    // never through a shell).
    using URLOpener = std::function<bool(const QUrl &url)>;
    static void setURLOpener(URLOpener opener);
    static bool openWithDesktop(const QUrl &url);

    // --- Links ------------------------------------------------------------------------------------------
    // How following a URL goes: opened at once, asked first, or refused.
    enum class Following { Open, Ask, Refuse };
    // Web, mail and telephone addresses open at once; a local file that is
    // a program or a launcher is refused; anything else is asked first.
    static Following followingFor(const QUrl &url);
    // Follows the link's destination (a page of this document, a PDF file
    // in this application, anything else through the desktop).
    void followLink(const RZPDFAnnotationLink &link);
    // Opens the target sheet; on OK the link leads where it says.
    void editLinkTarget(const std::shared_ptr<RZPDFAnnotationLink> &link);
    // Puts a new link on the editing page and opens its target sheet: on OK
    // the link stays, as one undo step; Cancel takes it away again and
    // leaves no undo step.
    void addNewLink(const std::shared_ptr<RZPDFAnnotationLink> &link);
    // A web link over the selected objects or text of the editing page,
    // selected with links shown, its target sheet open.
    void addLinkFromSelection();

    // --- Attachments and sounds --------------------------------------------------------------------------
    // Opens the attach-file sheet; Cancel on an attachment that never had a
    // file deletes it (undoably).
    void editAttachment(const std::shared_ptr<RZPDFAnnotationFileAttachment> &attachment);
    // Opens the sound sheet for a new sound; Cancel deletes it (undoably).
    void editSound(const std::shared_ptr<RZPDFAnnotationSound> &sound);
    // A double click with the selection tool on an object this class edits
    // (or one of the editors added from above, the submit button's, say).
    bool editObject(const RZPDFImprintPtr &imprint);
    using ObjectEditor = std::function<bool(RZPDFDocDisplay &view, const RZPDFImprintPtr &imprint)>;
    static void addObjectEditor(ObjectEditor editor);
    // A click on a sound plays it (the player popover).
    bool clickObject(const RZPDFImprintPtr &imprint);
    // The selected attachments' files into a folder the user picks; opened
    // in their applications.
    void saveAttachmentAs();
    void openAttachment();

private:
    static std::vector<ObjectEditor> &objectEditors();
    std::vector<std::shared_ptr<KWPDFFile>> selectedFiles() const;
    void deleteNew(const RZPDFImprintPtr &imprint);
    void runLinkSheet(const std::shared_ptr<RZPDFAnnotationLink> &link, bool isNew);
    RZPDFDocDisplay &m_view;
};
