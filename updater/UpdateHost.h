#pragma once

// What the update wizard needs of the window that opens it: the data folder, the reloads
// that show a new data file at once (TInstallHost), and the window to centre over. The main
// window implements it; the wizard never sees the window's own class.

#include "updater/UpdateInstall.h"

class QWidget;

class TUpdateHost : public TInstallHost
{
public:
    // The window the wizard is centred over and its message boxes belong to.
    virtual QWidget* HostWindow() = 0;
};
