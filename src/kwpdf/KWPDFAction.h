#pragma once

#include "kwpdf/KWPDFObject.h"

#include <QString>

#include <memory>
#include <unordered_set>
#include <vector>

class KWPDFDestination;
class KWPDFDocument;

// An action dictionary read from a document (a snapshot: later edits of the
// document do not reach it).
class KWPDFAction
{
public:
    using Ptr = std::shared_ptr<KWPDFAction>;

    // Action types in PDF order from 1.
    enum ActionType {
        UnknownAction = 0, GoTo = 1, GoToR = 2, GoToE = 3, Launch = 4, Thread = 5, URI = 6, Sound = 7,
        Movie = 8, Hide = 9, Named = 10, SubmitForm = 11, ResetForm = 12, ImportData = 13, JavaScript = 14,
        SetOCGState = 15, Rendition = 16, Trans = 17, GoTo3DView = 18,
    };

    // None when the value is not an action dictionary. `Next` chains are
    // followed to a limited depth and never around a loop.
    static Ptr actionWithDictionary(const KWPDFObject &dictionary, const std::shared_ptr<KWPDFDocument> &document);

    int actionType() const { return m_type; }
    QString actionTypeName() const;          // the /S name
    // The name of a Named action (/N): NextPage, PrevPage, FirstPage, LastPage...
    QString name() const;
    // The action dictionary (Hide: /T and /H; SubmitForm: /F, /Flags...).
    KWPDFObject dictionary() const { return m_dictionary; }
    // The script text of a JavaScript action (string or stream).
    QString javaScriptCode() const { return m_script; }
    std::vector<Ptr> nextActions() const { return m_next; }
    // GoTo, GoToR, Launch and URI targets.
    std::shared_ptr<KWPDFDestination> destination() const { return m_destination; }
    QString URL() const;
    // SubmitForm: the target and the flags.
    QString submitURLString() const;
    int submitFlags() const;

private:
    KWPDFAction() = default;
    static Ptr read(const KWPDFObject &dictionary, const std::shared_ptr<KWPDFDocument> &document, int depth,
                    std::unordered_set<int> &seen);
    int m_type = UnknownAction;
    KWPDFObject m_dictionary;
    QString m_script;
    std::vector<Ptr> m_next;
    std::shared_ptr<KWPDFDestination> m_destination;
};
