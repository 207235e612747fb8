#pragma once

#include <QString>

#include <functional>

// The caption of a unit's label beside a value box. What tells units apart is the symbol in
// parentheses at the end of a name ("Calories per second square centimetre
// (cal_th/(s·cm²))"), so a name too long for its label loses the middle of its descriptive
// part, never the symbol. fits tells whether a text fits the label.
//
// The whole name when it fits; else the descriptive part shortened in its middle ("…") with
// the symbol kept whole; when not even "…" and the symbol fit, the name cut at its end.
QString ShortUnitCaption(const QString& name, const std::function<bool(const QString&)>& fits);

// The symbol part of a name: from the blank before the parenthesis that closes at the end of
// the name; empty when the name does not end with a parenthesised part.
qsizetype UnitSymbolStart(const QString& name);
