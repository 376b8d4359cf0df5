#pragma once

#include <QString>

#include <functional>

class QObject;
class RZPDFDocument;

// What the Save As panel's options tell a save: the format, the encryption
// and whether the passwords typed twice agree. The save options of the
// conversion subsystem answer it; a document without one saves PDF and keeps
// its security.
class RZSaveAccessory {
public:
    // Encryption setting that keeps the document's own.
    static constexpr int KeepEncryption = 9999;

    virtual ~RZSaveAccessory() = default;
    // 1 is PDF; any other tag is TIFF (3 at 200, 4 at 72, others at 300 pixels per inch).
    virtual int saveFormat() const = 0;
    virtual bool passwordVerified() const = 0;
    // A typed password that cannot be written into the file.
    virtual bool encryptionVerificationFails() const = 0;
    virtual int encryptionTypeSetting() const = 0;
    virtual void setEncryptionTypeSetting(int type) = 0;
    // The filter file (see RZSaveFilter) to apply to the saved file; empty
    // for none.
    virtual QString quartzFilterPath() const = 0;

    // What the save panel's window part reaches to show these options
    // (Document::savePanelOptions); null for a plain panel.
    virtual QObject *panelOptions() { return nullptr; }

    // Makes a document's options, as a child object of the document (the
    // shell installs it; without one documents save PDF with their own
    // security).
    using Maker = std::function<RZSaveAccessory *(RZPDFDocument &document)>;
    static void setMaker(Maker maker);
    static RZSaveAccessory *make(RZPDFDocument &document);
};
