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

QObject *RZPDFDocument::savePanelOptions()
{
    // The options are made once, the first time the document saves through
    // a panel, and serve every panel after.
    RZSaveAccessory *accessory = saving().saveAccessory();
    if (!accessory) {
        accessory = RZSaveAccessory::make(*this);
        saving().setSaveAccessory(accessory);
    }
    return accessory ? accessory->panelOptions() : platform::Document::savePanelOptions();
}
