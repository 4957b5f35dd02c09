#pragma once
// imgicon: a small calendar leaf with a red top and the day of the month on it.

#include <QIcon>

// One picture for each size a panel may ask for; day is drawn as it is (1 to 31).
QIcon dayIcon(int day);
