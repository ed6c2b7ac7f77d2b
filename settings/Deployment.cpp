#include "Deployment.h"

bool IsValidGuardCode(const std::string& s) {
    if (s.size() != 9) return false;
    for (unsigned char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsValidIdCode(const std::string& s) {
    if (s.size() != 16) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string MaskedSecret(std::size_t length) { return std::string(length, '*'); }

TDeploymentResult ValidateDeployment(const std::map<std::string, std::string>& values, const std::string& fileName) {
    TDeploymentResult r;
    TDeploymentSettings s;
    auto check = [&](const char* key, std::string& out, bool (*valid)(const std::string&), const char* what) {
        const std::string where = fileName + ": [" + DeploymentSection + "] " + key;
        auto it = values.find(key);
        if (it == values.end() || it->second.empty()) {
            r.errors.push_back(where + " is missing (" + what + ")");
            return;
        }
        if (!valid(it->second)) {
            // The value itself is a secret: say what is wrong with it, not what it is.
            r.errors.push_back(where + " is malformed: expected " + what + ", found " +
                               std::to_string(it->second.size()) + " characters");
            return;
        }
        out = it->second;
    };
    check(GuardCodeKey, s.GuardCode, IsValidGuardCode, "nine ASCII digits");
    check(IdCodeAKey, s.IdCodeA, IsValidIdCode, "16 printable ASCII characters");
    check(IdCodeBKey, s.IdCodeB, IsValidIdCode, "16 printable ASCII characters");
    if (r.errors.empty()) r.settings = s;
    return r;
}
