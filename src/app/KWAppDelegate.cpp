#include "app/KWAppDelegate.h"

#include "app/KWAppName.h"
#include "app/RZString.h"

QString KWAppDelegate::perhapsProString(const QString &text)
{
    return rzstring::stringByReplacing(text, KWFamilyWord, KWAppNameAppName);
}
