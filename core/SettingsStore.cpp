/*
 * Loads and saves the window's stored settings through TDefRegistry over a QSettings object, and
 * maps the loaded values back onto the window. Out-of-range numbers fall back to their defaults,
 * and the recent unit list lives in a group of its own. Saving syncs at once and throws
 * ERegistryError when the store reports an error. The helpers RestoredIndex, RestoredIndexInOrder
 * and RestoredGeometry pick the list entries and window rectangle that the loaded values select.
 */
#include "core/SettingsStore.h"

#include "catalogue/CatUnits.h"
#include "core/defreg.h"

namespace {
// Both ends are allowed: InRangeOr(3, 3, 0) gives 3, while InRangeOr(-1, 3, 0) and InRangeOr(4, 3,
// 0) give 0.
int InRangeOr(int value, int max, int def)
{
    return value >= 0 && value <= max ? value : def;
}

QString MruName(int index)
{
    return SettingNames::MruPrefix + QString::number(index);
}

// Group of a QSettings object opened for one operation and closed on every path.
class TGroupScope
{
public:
    // Ties endGroup to scope, so a return or exception inside the group still leaves the settings
    // at their root.
    TGroupScope(QSettings& settings, const QString& group) : FSettings(settings) { FSettings.beginGroup(group); }
    ~TGroupScope() { FSettings.endGroup(); }
    TGroupScope(const TGroupScope&) = delete;
    TGroupScope& operator=(const TGroupScope&) = delete;

private:
    QSettings& FSettings;
};
} // namespace

namespace SettingsStore {

TSettingsLoad LoadSettings(QSettings& settings)
{
    TSettingsLoad result;
    // The key counts as present as soon as it holds any value, the recent list included.
    result.KeyExisted = !settings.allKeys().isEmpty();
    if (!result.KeyExisted)
        return result;

    const TDefRegistry reg(settings);
    TStoredSettings& v = result.Values;
    // The position has no default: a missing key stays empty, and RestoredGeometry then keeps the
    // current window's value.
    v.PosX = reg.ReadInteger(SettingNames::PosX);
    v.PosY = reg.ReadInteger(SettingNames::PosY);
    v.PosW = reg.ReadInteger(SettingNames::PosW);
    v.PosH = reg.ReadInteger(SettingNames::PosH);
    v.Term = reg.ReadIntegerDef(SettingNames::Term, SettingDefaults::Term);

    // A stored number outside its range is replaced by the default, not clamped to the nearer end.
    v.UpdateCheck = InRangeOr(reg.ReadIntegerDef(SettingNames::UpdateCheck, SettingDefaults::UpdateCheck),
                              SettingDefaults::UpdateCheckMax, SettingDefaults::UpdateCheck);
    v.Precision = InRangeOr(reg.ReadIntegerDef(SettingNames::Precision, SettingDefaults::Precision),
                            SettingDefaults::PrecisionMax, SettingDefaults::Precision);
    // The range check comes before the narrowing to a byte.
    v.NumberFormat =
        static_cast<quint8>(InRangeOr(reg.ReadIntegerDef(SettingNames::NumberFormat, SettingDefaults::NumberFormat),
                                      SettingDefaults::NumberFormatMax, SettingDefaults::NumberFormat));

    v.Category = reg.ReadStringDef(SettingNames::Category, QString());
    v.FromUnitName = reg.ReadStringDef(SettingNames::FromUnitName, QString());
    v.ToUnitName = reg.ReadStringDef(SettingNames::ToUnitName, QString());

    // Names may be missing in between (a list that shrank and grew again); the ones that
    // exist are taken in order, as many as the recent list holds.
    TGroupScope mru(settings, SettingNames::MruGroup);
    // Made after the group is opened, so its names are read relative to that group.
    const TDefRegistry mruReg(settings);
    // Stops after MruLoaded slots have been looked at or MruKept names have been found, whichever
    // comes first.
    for (int i = 0; i < SettingDefaults::MruLoaded && v.RecentUnits.size() < SettingDefaults::MruKept; ++i) {
        if (const auto name = mruReg.ReadString(MruName(i)))
            v.RecentUnits.append(*name);
    }
    return result;
}

TSettingsLoad LoadSettings()
{
    return LoadSettings(*OpenMorvexSettings());
}

void SaveSettings(QSettings& settings, const TStoredSettings& values)
{
    TDefRegistry reg(settings);
    // An empty value writes nothing, so the key already stored keeps its value rather than being
    // removed.
    const auto writeOptional = [&reg](QLatin1String name, const std::optional<int>& value) {
        if (value)
            reg.WriteInteger(name, *value);
    };
    writeOptional(SettingNames::PosX, values.PosX);
    writeOptional(SettingNames::PosY, values.PosY);
    writeOptional(SettingNames::PosW, values.PosW);
    writeOptional(SettingNames::PosH, values.PosH);
    reg.WriteString(SettingNames::FromUnitName, values.FromUnitName);
    reg.WriteString(SettingNames::ToUnitName, values.ToUnitName);
    reg.WriteString(SettingNames::Category, values.Category);
    writeOptional(SettingNames::Term, values.Term);
    reg.WriteInteger(SettingNames::Precision, values.Precision);
    reg.WriteInteger(SettingNames::NumberFormat, values.NumberFormat);
    reg.WriteInteger(SettingNames::UpdateCheck, values.UpdateCheck);
    {
        // The braces close the group before sync, so the check below sees every write.
        TGroupScope mru(settings, SettingNames::MruGroup);
        TDefRegistry mruReg(settings);
        for (int i = 0; i < values.RecentUnits.size(); ++i)
            mruReg.WriteString(MruName(i), values.RecentUnits.at(i));
    }

    // The sync pushes the writes to storage, so the status reflects whether this save reached it.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw ERegistryError(
            QStringLiteral("Unable to save the settings to %1.").arg(settings.fileName()).toStdString());
}

void SaveSettings(const TStoredSettings& values)
{
    SaveSettings(*OpenMorvexSettings(), values);
}

QSize FitToPagesSize(const QRect& pageControl, const QSize& windowSize, const QSize& clientSize)
{
    // Adds the frame the window has beyond its client area to the page control's right and bottom
    // edges, less one in height. For example, a control at (8, 10) of 400×300, a 420×350 window
    // and a 400×320 client give 428×339.
    return {pageControl.width() + pageControl.left() + (windowSize.width() - clientSize.width()),
            pageControl.height() + pageControl.top() + (windowSize.height() - clientSize.height()) - 1};
}

int RestoredIndex(const QStringList& entries, const QString& stored)
{
    // Empty list gives -1; a linear scan with the catalogue's comparison returns the first match,
    // and no match selects entry 0.
    if (entries.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (CompareNames(entries.at(i), stored) == 0)
            return i;
    }
    return 0;
}

int RestoredIndexInOrder(const QStringList& entries, const QString& stored)
{
    return RestoredIndexInOrder(
        entries.size(), [&entries](qsizetype i) { return entries.at(i); }, stored);
}

int RestoredIndexInOrder(qsizetype count, const std::function<QString(qsizetype)>& nameAt, const QString& stored)
{
    // The entries must be sorted by CompareNames. The loop finds the first entry not below stored:
    // ["a", "b", "b", "c"] with "b" ends at 1, and with "bb" it ends at 3, which is not equal and
    // so gives 0.
    if (count == 0)
        return -1;
    // The entries equal to the stored text are one run in that order; its first is the one
    // the scan from the top finds.
    qsizetype low = 0;
    qsizetype high = count;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (CompareNames(nameAt(middle), stored) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < count && CompareNames(nameAt(low), stored) == 0)
        return int(low);
    return 0;
}

QRect RestoredGeometry(const TStoredSettings& values, const QRect& current, bool largeFonts)
{
    QRect result(values.PosX.value_or(current.left()), values.PosY.value_or(current.top()), current.width(),
                 current.height());
    // With large fonts only the position is restored, and the current size is kept.
    if (!largeFonts) {
        result.setWidth(values.PosW.value_or(current.width()));
        result.setHeight(values.PosH.value_or(current.height()));
    }
    return result;
}

} // namespace SettingsStore
