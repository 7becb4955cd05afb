#pragma once

#include <QString>

#include <ostream>

namespace spindrel::test {

// A change made by hand to a template, and the words the refusal gives for it.
struct TemplateChangeCase {
    const char* name;
    const char* sql;
    const char* reason;
    friend void PrintTo(const TemplateChangeCase& c, std::ostream* out) { *out << c.name; }
};

// Rows in its tables, another layout, another program's file.
inline constexpr TemplateChangeCase TemplateChanges[] = {
    {"KeywordRow", "INSERT INTO keywords VALUES ('junk', 9)", "it holds links or keywords"},
    {"LinkRow", "INSERT INTO links VALUES ('http://evil.example/', 1, 0, '1900-01-01 00:00:00')",
     "it holds links or keywords"},
    {"ExtraColumn", "ALTER TABLE keywords ADD COLUMN note TEXT",
     "its tables are not those of an empty search"},
    {"ExtraTable", "CREATE TABLE notes (text TEXT)", "its tables are not those of an empty search"},
    {"NoMark", "PRAGMA application_id = 0", "its tables are not those of an empty search"},
};

// Runs sql on the database at path; throws when it fails.
void changeTemplate(const QString& path, const char* sql);

} // namespace spindrel::test
