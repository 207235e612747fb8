// The update-check reminder and the Check for Updates command: the update wizard is opened
// from the Help menu, the preferences dialog and the reminder.
#include "app/MainForm.h"

#include "app/kestmsgdlg.h"
#include "core/Clock.h"
#include "core/NumberFormat.h"
#include "core/SettingsStore.h"
#include "core/UpdateReminder.h"
#include "core/defreg.h"
#include "updater/update.h"

#include <QTimer>

#include <memory>

void TMainForm::StartUpdateReminder()
{
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
    Timer->start();
}

void TMainForm::TimerTimer()
{
    Timer->stop();
    RemindUpdateCheck();
}

void TMainForm::RemindUpdateCheck()
{
    if (UpdateCheck == 0)
        return;
    const QChar decimal = SystemSeparators().Decimal;
    const QString last = ReadRegistryString(SettingNames::LastUpdateCheck, UpdateReminder::NeverChecked);
    const QDateTime now = Clock::CurrentDateTime();
    if (!UpdateReminder::IsDue(UpdateCheck, last, now, decimal))
        return;
    // Written before the question, so that No also puts the next reminder a whole interval
    // away. A value that cannot be written makes the reminder ask again at the next start.
    try {
        WriteRegistryString(SettingNames::LastUpdateCheck,
                            UpdateReminder::DaysText(UpdateReminder::DaysSinceEpoch(now), decimal));
    } catch (const ERegistryError&) {
    }
    if (BeepMessageDlg(UpdateReminder::Question, TMsgDlgType::mtInformation, QMessageBox::Yes | QMessageBox::No, 0,
                       this) == QMessageBox::Yes)
        CheckforUpdate1Click();
}

void TMainForm::CheckForUpdates()
{
    // One run at a time: two wizards would install over each other (the reminder can come
    // while one is open).
    if (TUpdateForm* open = findChild<TUpdateForm*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->activateWindow();
        return;
    }
    // A new wizard every time: a run starts with no state left from an earlier one. It is
    // destroyed when it closes, also when showing it failed.
    const auto form = std::make_unique<TUpdateForm>(this, this);
    if (TAppComponentItem* application = form->AppUpdater().Components()->FindByID(ProgramComponents::AppID))
        application->Version = FFileVersion;
    form->exec();
}
