#pragma once

#include "platform/Responder.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class RZPDFDocument;

// The windows of a document as the model sees them: making them (through
// the window maker the shell installs), the commands a portfolio cannot
// take, what closing a window means, and the sheets and panels the document
// makes on first use for other subsystems. Owned by the document; main
// thread only.
class RZPDFDocumentWindows : public platform::Responder {
public:
    explicit RZPDFDocumentWindows(RZPDFDocument &document);
    ~RZPDFDocumentWindows() override;

    // Makes the document's windows with the window maker the shell
    // installed (nothing without one).
    void makeWindowControllers();
    using WindowMaker = std::function<void(RZPDFDocument &document)>;
    static void setWindowMaker(WindowMaker maker);

    // The user asked to close `window`; answers false, having taken it
    // over: for one of the document's windows the document closes (after
    // asking about unsaved changes), any other window is only hidden.
    bool shouldCloseWindow(QObject *window);

    // --- Sheets, panels and overlays made on first use ---------------------------------
    // Their subsystems register how to make them, by identifier (the
    // class name, say "RZSetLinkWindowController").
    using SheetMaker = std::function<QObject *(RZPDFDocument &document)>;
    static void registerSheetMaker(const QString &identifier, SheetMaker maker);
    // Made on the first request and kept from then on; null when nobody
    // registered a maker.
    QObject *sheet(const QString &identifier);
    // Replaces the kept one (the settable ones).
    void setSheet(const QString &identifier, QObject *sheet);
    // Forgets the kept one, so the next request makes a new one.
    void dropSheet(const QString &identifier);

    // --- Commands a portfolio refuses ------------------------------------------------------
    static const QStringList &portfolioRefusedSelectors();
    bool respondsTo(const QString &selector) const override;
    void validate(const QString &selector, platform::ActionState &state) override;

private:
    RZPDFDocument &m_document;
    QHash<QString, QPointer<QObject>> m_sheets;
};
