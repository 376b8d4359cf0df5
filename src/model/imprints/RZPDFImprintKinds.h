#pragma once

// The one list of the page-object classes the model knows from the start:
// the stroke kinds chosen by a key of the stored dictionary, and the
// wrappers of every engine annotation and form-field kind. It installs
// their makers with RZPDFImprint, so neither the base class nor the page
// needs to know its subclasses. Subsystems add their own kinds with
// RZPDFImprint::setClassForKey.
struct RZPDFImprintKinds {
    // Runs once, on the first object made from an engine object.
    static void registerAll();
};
