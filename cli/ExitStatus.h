#pragma once

namespace spindrel::cli {

// The program's exit statuses. A run ended by a signal ends with 128 and the signal's number.
inline constexpr int ExitSuccess = 0;
// The search file cannot be used, made or read; the reason is on standard error.
inline constexpr int ExitUnusable = 1;
// The command line cannot be understood.
inline constexpr int ExitUsage = 2;
inline constexpr int ExitSignalBase = 128;

} // namespace spindrel::cli
