/*
 * Maps each option to its member, its default and its two keys, so that code can treat the options
 * alike in a loop. fromUserDefaults() reads every option through these mappings, and
 * storeInUserDefaults() writes one back under the same key.
 */
#include "model/RZPrintOptions.h"

#include "platform/UserDefaults.h"

namespace {

// Indexed by Option, so the order must follow the enum. These names are part of the stored keys:
// changing one makes choices saved earlier count as absent.
const char *const names[RZPrintOptions::OptionCount] = {
    "ReduceToFit", "OrientationAdjust", "AnnotationsSummary", "AnnotationsSummaryOnly", "Comments", "Notes",
    "ImprintsOnly",
};

} // namespace

// Takes a real option only: OptionCount would index past the end of the names. The same holds for
// printInfoKey().
QString RZPrintOptions::defaultsKey(Option option)
{
    return QStringLiteral("Print") + QLatin1String(names[option]);
}

QString RZPrintOptions::printInfoKey(Option option)
{
    return QStringLiteral("print") + QLatin1String(names[option]);
}

bool RZPrintOptions::defaultValue(Option option)
{
    // These defaults repeat the member initializers of the struct, and the two have to change
    // together, or a default-made object would differ from one read from empty user defaults.
    return option == ReduceToFit || option == OrientationAdjust;
}

bool RZPrintOptions::value(Option option) const
{
    switch (option) {
    case ReduceToFit: return printReduceToFit;
    case OrientationAdjust: return printOrientationAdjust;
    case AnnotationsSummary: return printAnnotationsSummary;
    case AnnotationsSummaryOnly: return printAnnotationsSummaryOnly;
    case Comments: return printComments;
    case Notes: return printNotes;
    case ImprintsOnly: return printImprintsOnly;
    // The count is no option: it reads as false here, and setValue() ignores it.
    case OptionCount: break;
    }
    return false;
}

void RZPrintOptions::setValue(Option option, bool on)
{
    switch (option) {
    case ReduceToFit: printReduceToFit = on; break;
    case OrientationAdjust: printOrientationAdjust = on; break;
    case AnnotationsSummary: printAnnotationsSummary = on; break;
    case AnnotationsSummaryOnly: printAnnotationsSummaryOnly = on; break;
    case Comments: printComments = on; break;
    case Notes: printNotes = on; break;
    case ImprintsOnly: printImprintsOnly = on; break;
    case OptionCount: break;
    }
}

RZPrintOptions RZPrintOptions::fromUserDefaults()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    RZPrintOptions options;
    for (int i = 0; i < OptionCount; ++i) {
        const Option option = Option(i);
        // The object is looked up first because a bool alone cannot tell an absent key from a
        // stored false, and that matters for the options that default to true. The scaling factor
        // has no key and stays at 1.
        const QVariant stored = defaults.objectForKey(defaultsKey(option));
        options.setValue(option, stored.isValid() ? defaults.boolForKey(defaultsKey(option)) : defaultValue(option));
    }
    return options;
}

void RZPrintOptions::storeInUserDefaults(Option option, bool on)
{
    // Changes the stored value only; options already read keep theirs until setValue() is called
    // on them.
    platform::UserDefaults::standardUserDefaults().setBool(defaultsKey(option), on);
}
