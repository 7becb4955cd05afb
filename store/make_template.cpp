// Builds template.mdb, the empty search database that every new search starts as a copy of.
#include "store/SqliteHandles.h"
#include "store/WalkIndex.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct FreeMessage {
    void operator()(char* message) const noexcept { sqlite3_free(message); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s template.sql template.mdb\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream sql;
    sql << in.rdbuf();
    std::remove(argv[2]);
    int rc = SQLITE_OK;
    {
        sqlite3* raw = nullptr;
        rc = sqlite3_open(argv[2], &raw);
        spindrel::store::DatabaseHandle db(raw);
        if (rc != SQLITE_OK) {
            std::fprintf(stderr, "cannot create %s\n", argv[2]);
            return 1;
        }
        char* rawError = nullptr;
        // The template is kept in the WAL journal that every search is opened in, so a search
        // copied from it keeps its header bytes when it is first opened.
        const std::string script =
            sql.str() + "\n" + spindrel::store::CreateWalkIndex + ";\nPRAGMA journal_mode = WAL;\n";
        rc = sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &rawError);
        std::unique_ptr<char, FreeMessage> error(rawError);
        if (rc != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", argv[1], error ? error.get() : "failed");
    }
    if (rc != SQLITE_OK) {
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
