/*
 * Connects the form code to a script engine that sits in a module of its own: make() looks up the
 * module's factory function by name and calls it with the owner. The time limit is kept here, on
 * this side of the module boundary.
 */
#include "forms/RZPDFJavaScript.h"

#include "forms/RZPDFJavaScriptFormat.h"
#include "foundation/KWModuleLoader.h"

#include <algorithm>

namespace {

int s_timeLimit = 2000;

// The engine's library formats through these from the program that loads
// it: kept in every program that may.
[[maybe_unused]] __attribute__((used)) QString (*const s_printf)(const QString &, const QStringList &) =
    &RZPDFJavaScriptFormat::printf;
[[maybe_unused]] __attribute__((used)) QString (*const s_printd)(const QString &, const QDateTime &) =
    &RZPDFJavaScriptFormat::printd;
[[maybe_unused]] __attribute__((used)) QDateTime (*const s_scand)(const QString &, const QString &) =
    &RZPDFJavaScriptFormat::scand;

} // namespace

RZPDFJavaScript *RZPDFJavaScript::make(RZPDFDocDisplayScripts &owner)
{
    // A lookup that finds nothing gives an empty function, so the result is null.
    const auto context = KWModuleLoader::function<RZPDFJavaScript *(RZPDFDocDisplayScripts &)>(
        QStringLiteral("formscripts"), "ledrin_formscripts_context", QStringLiteral("Running field scripts"));
    return context ? context(owner) : nullptr;
}

void RZPDFJavaScript::setTimeLimit(int milliseconds)
{
    // Anything under 10, zero and negatives included, becomes 10, so no value switches the limit
    // off.
    s_timeLimit = std::max(10, milliseconds);
}

int RZPDFJavaScript::timeLimit()
{
    return s_timeLimit;
}
