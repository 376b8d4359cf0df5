#pragma once

#include "model/imprints/RZPDFImprint.h"

#include <QString>

#include <memory>

class KWPDFAnnotation;

// The base of the wrappers of engine annotations and form fields: a page
// object over an engine annotation (or, for an object stored with an
// annotation's key, over a content object; then pdfAnnotation is null).
class RZPDFAnnotation : public RZPDFImprint {
public:
    std::shared_ptr<KWPDFAnnotation> pdfAnnotation() const;
    // The text the annotations summary lists for the wrapper.
    virtual QString displayStringRep() const;
    // The annotation's text (its contents), empty without an annotation.
    QString contents() const;
    // Whether the page may keep a bitmap of the object for the screen.
    virtual bool canBeCachedForScreen() const { return true; }

protected:
    // A wrapper of class T over the engine object; none without one.
    template <class T>
    static RZPDFImprintPtr makeWrapper(const EngineImprint &engine, RZPDFPage *page)
    {
        if (!engine)
            return nullptr;
        return make<T>(engine, page);
    }
};

// The class boilerplate of a wrapper: its factory, exact kind and empty copy.
#define RZ_ANNOTATION_WRAPPER(Class, KindValue)                                                    \
public:                                                                                            \
    static RZPDFImprintPtr imprintWith(const EngineImprint &engine, RZPDFPage *page)               \
    {                                                                                              \
        return makeWrapper<Class>(engine, page);                                                   \
    }                                                                                              \
    Kind kind() const override { return Kind::KindValue; }                                         \
    RZPDFImprintPtr newInstance() const override { return std::make_shared<Class>(); }
