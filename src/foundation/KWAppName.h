#pragma once

#include <QString>

// The product's display name and the family word that texts use in its place.
extern const QString KWAppNameAppName;
extern const QString KWAppDelegateAppName;
extern const QString KWAppDelegateAppNameBase;
extern const QString KWFamilyWord;
