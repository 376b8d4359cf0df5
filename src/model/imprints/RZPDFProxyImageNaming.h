#pragma once

#include <QString>

// Tells the object bitmap cache the name of the engine image a proxy object
// shows, so that proxies showing one image share one bitmap. Proxy image
// objects answer it.
class RZPDFProxyImageNaming {
public:
    virtual ~RZPDFProxyImageNaming();
    // Empty when the image has no name.
    virtual QString proxyImageName() const = 0;
};
