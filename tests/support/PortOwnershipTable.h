// Port ownership among several runs inside one test: one table of owners,
// one IPortOwnership per run, as the lock files give it between processes.
#pragma once

#include "PortOwnership.h"

#include <map>
#include <string>

class PortOwnershipTable {
  public:
    class Run : public IPortOwnership {
      public:
        Run(PortOwnershipTable& table, std::string name) : table_(table), name_(std::move(name)) {}
        ~Run() override { Release(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        bool Take(const std::string& port, std::string& holder) override {
            holder.clear();
            if (held_ == port) return true;
            Release();
            const auto it = table_.owners_.find(port);
            if (it != table_.owners_.end()) {
                holder = it->second->name_;
                return false;
            }
            table_.owners_[port] = this;
            held_ = port;
            ++takes;
            return true;
        }
        void Release() override {
            if (held_.empty()) return;
            table_.owners_.erase(held_);
            held_.clear();
        }
        std::string Held() const override { return held_; }
        int takes = 0;

      private:
        friend class PortOwnershipTable;
        PortOwnershipTable& table_;
        std::string name_;
        std::string held_;
    };

    // The run that owns `port`; empty when none.
    std::string OwnerOf(const std::string& port) const {
        const auto it = owners_.find(port);
        return it == owners_.end() ? std::string() : it->second->name_;
    }

  private:
    std::map<std::string, Run*> owners_;
};
