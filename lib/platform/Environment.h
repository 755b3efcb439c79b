// Environment variables of the process.
#pragma once

#include <string>

namespace platform {

// True and the value when the variable exists (it may be empty).
bool GetEnv(const std::string& name, std::string& value);
// Empty text when the variable does not exist.
std::string GetEnvOr(const std::string& name, const std::string& fallback = "");
bool SetEnv(const std::string& name, const std::string& value);
bool UnsetEnv(const std::string& name);

}  // namespace platform
