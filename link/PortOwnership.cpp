/*
 * Builds the refusal line, adding the holder in brackets when known.
 */
#include "PortOwnership.h"

std::string PortInUseText(const std::string& portLabel, const std::string& holder) {
    return portLabel + " は別の更新で使用中です" + (holder.empty() ? "" : "（" + holder + "）");
}
