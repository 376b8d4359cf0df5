#include "foundation/KWAppName.h"

const QString KWAppNameAppName = QStringLiteral("Ulmex Vela Leaf for Mac");
const QString KWAppDelegateAppName = KWAppNameAppName;
const QString KWAppDelegateAppNameBase = KWAppNameAppName;
const QString KWFamilyWord = QStringLiteral("Ledrin");
