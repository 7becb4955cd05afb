#pragma once

#include "store/Connection.h"
#include "store/Recordset.h"

#include <QString>

#include <memory>

// The program's shared state. Whoever uses the database stores fresh objects here, which
// releases whatever they held before.
namespace spindrel::Globals {

// Full path of the loaded search database; empty when none is loaded.
inline QString SearchFile;
inline std::shared_ptr<store::Connection> dbConn;
inline std::shared_ptr<store::Recordset> rsLinks;
inline std::shared_ptr<store::Recordset> rsKeywords;

} // namespace spindrel::Globals
