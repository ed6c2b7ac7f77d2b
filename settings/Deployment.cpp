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

namespace {
// Characters of a UTF-8 text (every byte that does not continue a sequence
// starts one): a full-width digit is one character, not three bytes.
std::size_t CharacterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char b : utf8) n += (b & 0xC0) != 0x80;
    return n;
}
} // namespace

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
                               std::to_string(CharacterCount(it->second)) + " characters");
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
