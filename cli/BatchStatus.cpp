#include "BatchStatus.h"

#include <algorithm>

int BatchExitStatus(const std::vector<TPortEnd>& ends) {
    const auto any = [&](TPortEnd e) { return std::find(ends.begin(), ends.end(), e) != ends.end(); };
    if (any(TPortEnd::Failed)) return 1;
    if (any(TPortEnd::Terminated)) return 128 + 15;
    if (any(TPortEnd::Interrupted)) return 128 + 2;
    if (!any(TPortEnd::Ok)) return 2;
    return 0;
}
