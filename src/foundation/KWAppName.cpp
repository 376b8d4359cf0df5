/*
 * Holds the name strings; the copies must stay below KWAppNameAppName, which they read.
 */
#include "foundation/KWAppName.h"

const QString KWAppNameAppName = QStringLiteral("Ulmex Vela Leaf");
const QString KWAppDelegateAppName = KWAppNameAppName;
const QString KWAppDelegateAppNameBase = KWAppNameAppName;
const QString KWFamilyWord = QStringLiteral("Ledrin");
