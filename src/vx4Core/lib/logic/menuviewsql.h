#pragma once

#include <QString>

// Statement pieces shared by the menu, tap-menu and reward-menu views.
//
// Counts and sums are aggregated per menu position before they are joined to
// it, so a position with several kegs or N+1 relations is never counted once
// per joined row.
namespace MenuViewSql {

// "menu_modification_check": is_mod per live menu position, true when a live
// modifier-group rule includes the position or its category, no rule of that
// group excludes it and the group has an active live modifier.
const QString &modificationCheckCte();

// "discounts_agg" (through menu groups) and "discounts_agg_without_group"
// (direct attachments): per live menu uuid the ascending distinct buy
// quantities of the N+1 discounts it triggers (JSON array text) and the
// have_discount / have_rewards marks.
const QString &nPlusOneCtes();

// The three N+1 columns of a position joined as "da" and "da_wg": the group
// quantities unless they are empty, then the direct ones.
const QString &nPlusOneColumns();

// The columns of a menu position "m" as MenuPositionRow reads them, ending
// with a comma; they need menuFactJoins().
const QString &menuColumns();

// Joins for a menu position "m": "ric" (item_count: live, unreturned items of
// the order bound to :order_uuid, never for bulk positions), "rc"
// (recipe_count per nomenclature, deleted recipes included), "kg"
// (keg_quantity / keg_used_quantity of its live kegs on taps), its payment
// object "kpo", its nomenclature "n" and "mmc" of modificationCheckCte().
const QString &menuFactJoins();

}
