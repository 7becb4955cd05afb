#pragma once

// The index that leads the walk to the links it stops at: the links never visited, and those
// whose stamp cannot be read as a stored date (not 'YYYY-MM-DD HH:MM:SS', or no day of the
// calendar, years 1 to 9999). It holds those rows alone, in table order, so that finding the
// next one costs the same however many visited links lie before it. The condition uses the
// engine's own functions only, so that every program can keep writing the file.
#define SPINDREL_WALK_STOP                                                                         \
    "(searched IS NULL OR searched = '1900-01-01 00:00:00' OR NOT (typeof(searched) = 'text' "     \
    "AND length(CAST(searched AS BLOB)) = 19 AND searched GLOB "                                   \
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND "           \
    "substr(searched, 1, 4) <> '0000' AND substr(searched, 6, 2) BETWEEN '01' AND '12' AND "       \
    "substr(searched, 9, 2) BETWEEN '01' AND CASE substr(searched, 6, 2) WHEN '02' THEN CASE "     \
    "WHEN CAST(substr(searched, 1, 4) AS INTEGER) % 4 = 0 AND (CAST(substr(searched, 1, 4) AS "    \
    "INTEGER) % 100 <> 0 OR CAST(substr(searched, 1, 4) AS INTEGER) % 400 = 0) THEN '29' ELSE "    \
    "'28' END WHEN '04' THEN '30' WHEN '06' THEN '30' WHEN '09' THEN '30' WHEN '11' THEN '30' "    \
    "ELSE '31' END AND substr(searched, 12, 2) <= '23' AND substr(searched, 15, 2) <= '59' "       \
    "AND substr(searched, 18, 2) <= '59'))"

namespace spindrel::store {

inline constexpr const char* WalkIndexName = "links_unvisited";
inline constexpr const char* CreateWalkIndex =
    "CREATE INDEX IF NOT EXISTS links_unvisited ON links(" SPINDREL_WALK_STOP
    ") WHERE " SPINDREL_WALK_STOP;

// The rows the walk stops at, the index's own condition, so that the engine takes the index.
inline constexpr const char* WalkStopCondition = SPINDREL_WALK_STOP " = 1 AND " SPINDREL_WALK_STOP;

} // namespace spindrel::store
