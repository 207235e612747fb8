#pragma once

// What the preferences dialog needs of the window that owns it. The main window implements
// it; the dialog never sees the window's own class, so neither includes the other's
// implementation and the dialog can be driven by any host.

#include "core/NumberFormat.h"

#include <QPoint>
#include <QString>

#include <vector>

class QWidget;
class TConvCategories;
struct TUnitRename;

// The values the dialog edits on a copy and hands over on OK.
struct TDisplayPreferences
{
    quint8 NumberFormat = 0;
    int Precision = 15;
    int UpdateCheck = 1;
};

class TPrefsHost
{
public:
    virtual ~TPrefsHost() = default;

    // The window the dialog is centred over.
    virtual QWidget* HostWindow() = 0;
    virtual TConvCategories& Catalogue() = 0;
    // The current notation and precision with the user's separators.
    virtual TFormatSettings FormatSettings() const = 0;
    virtual bool ReadOnly() const = 0;
    virtual TDisplayPreferences DisplayPreferences() const = 0;
    virtual void SetDisplayPreferences(const TDisplayPreferences& preferences) = 0;

    // The window's state between runs: restored when the dialog object is created, saved
    // when it is destroyed.
    virtual void RestoreSettings() = 0;
    virtual void SaveSettings() = 0;

    // Reads the catalogue back from its files (after a commit that failed part-way).
    virtual void ReloadCatalogue() = 0;
    // Units renamed in place by the custom units commit.
    virtual void FollowUnitRenames(const std::vector<TUnitRename>& renames) = 0;

    virtual void ShowHelpTopic(const QString& topic) = 0;
    virtual void CheckForUpdates() = 0;
    // The host's edit pop-up menu, acting on control.
    virtual void EditContextPopup(QWidget* control, const QPoint& globalPosition) = 0;
};
