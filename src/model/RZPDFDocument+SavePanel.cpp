// The save panel of a document with its save options.
#include "model/RZPDFDocument.h"

#include "model/RZPDFDocumentSaving.h"
#include "model/RZSaveAccessory.h"

namespace {
RZSaveAccessory::Maker &accessoryMaker()
{
    static RZSaveAccessory::Maker maker;
    return maker;
}
} // namespace

void RZSaveAccessory::setMaker(Maker maker)
{
    accessoryMaker() = std::move(maker);
}

RZSaveAccessory *RZSaveAccessory::make(RZPDFDocument &document)
{
    return accessoryMaker() ? accessoryMaker()(document) : nullptr;
}

QFileDialog *RZPDFDocument::makeSavePanel(QWidget *parent)
{
    // The options are made once, the first time the document saves through
    // a panel, and serve every panel after.
    RZSaveAccessory *accessory = saving().saveAccessory();
    if (!accessory) {
        accessory = RZSaveAccessory::make(*this);
        saving().setSaveAccessory(accessory);
    }
    QFileDialog *panel = accessory ? accessory->makeSavePanel(parent) : nullptr;
    return panel ? panel : platform::Document::makeSavePanel(parent);
}

bool RZPDFDocument::prepareSavePanel(QFileDialog *panel)
{
    RZSaveAccessory *accessory = saving().saveAccessory();
    return accessory ? accessory->prepareSavePanel(panel) : platform::Document::prepareSavePanel(panel);
}
