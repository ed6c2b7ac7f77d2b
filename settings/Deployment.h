// Deployment values of the tool: the program-mode guard code of the
// reader/writer and the two ID codes of the microcontroller's boot program.
// They come from a settings file of the deployment, never from the source,
// and they are never shown in the clear.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct TDeploymentSettings {
    std::string GuardCode; // nine ASCII digits
    std::string IdCodeA;   // 16 printable ASCII characters
    std::string IdCodeB;   // 16 printable ASCII characters
};

// The section and keys of the settings file.
inline constexpr const char* DeploymentSection = "Device";
inline constexpr const char* GuardCodeKey = "GuardCode";
inline constexpr const char* IdCodeAKey = "IdCodeA";
inline constexpr const char* IdCodeBKey = "IdCodeB";
inline constexpr const char* DeploymentFileName = "zk4update.ini";
inline constexpr const char* DeploymentEnvVar = "ZK4_CONFIG";

struct TDeploymentResult {
    std::optional<TDeploymentSettings> settings; // set when every value is valid
    std::vector<std::string> errors;             // one clear message per missing or malformed value
};

// Checks the raw values read from the [Device] section of `fileName`
// (keys as above; a key that is absent is missing from the map).
TDeploymentResult ValidateDeployment(const std::map<std::string, std::string>& values, const std::string& fileName);

bool IsValidGuardCode(const std::string& s);
bool IsValidIdCode(const std::string& s);

// The text that stands for a secret in logs and traces.
std::string MaskedSecret(std::size_t length);
