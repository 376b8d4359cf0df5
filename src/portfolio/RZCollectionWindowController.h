#pragma once

#include "model/RZPDFDocument.h"
#include "platform/Responder.h"

#include <QMainWindow>
#include <QPointer>

class QTreeWidget;

// The window of a portfolio document, until the portfolio browser supplies
// it: the portfolio's folders and embedded files by name.
class RZCollectionWindowController : public QMainWindow, public platform::Responder {
    Q_OBJECT
public:
    explicit RZCollectionWindowController(RZPDFDocument *document, QWidget *parent = nullptr);
    ~RZCollectionWindowController() override;

    RZPDFDocument *document() const { return m_document; }
    QTreeWidget *fileList() const { return m_list; }
    // Lists the portfolio's contents again.
    void reloadData();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<RZPDFDocument> m_document;
    QTreeWidget *m_list = nullptr;
};
