// Takes on another user's rights for a while, as the root user's tests must
// to meet what an ordinary user meets (root may open anything).
#pragma once

#include <sys/types.h>
#include <unistd.h>

class EffectiveUser {
  public:
    explicit EffectiveUser(uid_t uid) : saved_(geteuid()) { ok_ = seteuid(uid) == 0; }
    ~EffectiveUser() {
        if (ok_) (void)seteuid(saved_);
    }
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;
    bool ok() const { return ok_; }

  private:
    uid_t saved_;
    bool ok_ = false;
};
