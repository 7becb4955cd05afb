#pragma once

#include "cli/CommandLine.h"

namespace spindrel::cli {

// Each command returns the program's exit status.
int NewSearch(const NewCommand& command);
int CrawlSearch(const RunCommand& command);
int ReportSearch(const ReportCommand& command);
int RetrySearch(const RetryCommand& command);
int SetPolicy(const SetCommand& command);
int ShowSearch(const ShowCommand& command);

// Parses the arguments and runs the command they name.
int Main(const QStringList& arguments);

} // namespace spindrel::cli
