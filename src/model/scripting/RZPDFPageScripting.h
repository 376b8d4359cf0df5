#pragma once

#include "platform/Error.h"

#include <QString>

#include <memory>
#include <vector>

class RZPDFImprint;
class RZPDFPage;

// What scripts may do with a page: its size, rotation and text, and its
// page objects as an ordered element that leaves out the proxies of the
// content's images. A page object a script makes is described by its kind
// and the values the script gave; inserting it creates the object with its
// defaults, fitted to the page, then places it where the script said.
// Errors as RZPDFDocumentScripting's. Made on the stack over a page; main
// thread.
class RZPDFPageScripting {
public:
    // The kinds of page object a script can make.
    enum class NewKind { Text, Image, CheckBox, RadioButton, Note, Link };
    // Reads a kind's script name ("text", "image", "checkbox", "radio",
    // "note", "link"); false for any other.
    static bool kindFromName(const QString &name, NewKind *kind);

    struct NewObject {
        NewKind kind = NewKind::Text;
        // 0 keeps the value the object has after it was fitted to the page.
        float xPosition = 0;
        float yPosition = 0;
        float width = 0;
        float height = 0;
        QString text;  // a text object's text (empty: the placeholder text)
        QString path;  // an image object's file
    };

    explicit RZPDFPageScripting(RZPDFPage &page);

    // --- Page objects ---------------------------------------------------------------------------------
    // How many objects at the bottom of the list are proxies of the page
    // content's images (made first when missing).
    int imageProxyCount();
    // The object list without those proxies.
    std::vector<std::shared_ptr<RZPDFImprint>> imprintsViaScript();
    // Makes the object and inserts it at scripted `index` (-1: on top).
    // Answers the new object, or null with an error: -50 for a place or
    // size checkPlace or checkSize refuses, -1728 for an index past the end.
    std::shared_ptr<RZPDFImprint> insertInImprintsViaScript(const NewObject &object, int index,
                                                            platform::Error *error);
    bool removeFromImprintsViaScriptAtIndex(int index, platform::Error *error);
    // Whether a script may move, size, retext or remove `imprint`: as the
    // window lets it be selected (RZPDFDocumentScripting::mayChange, an
    // annotation or any other object).
    static bool mayChangeObject(const RZPDFImprint &imprint, platform::Error *error);

    // A place (x or y) or size a script gives a page object: a number no
    // farther from 0 than the longest side a page may have (14,400 points;
    // the file could not hold much more), and a size no smaller than the
    // smallest an object keeps when it is dragged smaller in the view (1
    // point), or 0 where that keeps the size the object has. A line's size
    // is the step to its end: any number within the longest side, either
    // way. -50 otherwise.
    static constexpr double LargestExtent = 14400;
    static constexpr double SmallestExtent = 1;
    static bool checkPlace(double value, platform::Error *error);
    static bool checkSize(double value, bool zeroKeeps, platform::Error *error);
    static bool checkLineStep(double value, platform::Error *error);

    // --- Properties ----------------------------------------------------------------------------------------
    float width() const;
    float height() const;
    // The page's rotation as shown, clockwise: what it was read with, plus
    // any turn made since.
    float rotationFromScript() const;
    // The whole number of degrees is applied; only quarter turns from -360
    // to 360 are rotations (-50 otherwise).
    bool setRotationFromScript(double degrees, platform::Error *error = nullptr);
    // The page's text as saved, its text boxes' included.
    QString plainText() const;
    // The page's text with its fonts and colours, as RTF.
    QByteArray richText() const;

private:
    std::shared_ptr<RZPDFImprint> makeImprint(const NewObject &object, platform::Error *error);
    void markChanged();

    RZPDFPage &m_page;
};
