/*
 * Gets the printing library's function table through its entry function, or null when that
 * function cannot be had.
 */
#include "view/RZPrintingModule.h"

#include "foundation/KWModuleLoader.h"

const RZPrintingModule *RZPrintingModule::load()
{
    const auto functions = KWModuleLoader::function<const RZPrintingModule *()>(
        QStringLiteral("printing"), "ledrin_printing_module", QStringLiteral("Printing"));
    return functions ? functions() : nullptr;
}
