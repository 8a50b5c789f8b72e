// Another program reading the point database, as the sqlite3 shell would:
// opens the file, runs one statement, prints the first value and exits.
//     outside_select <database file> <statement>
#include <sqlite3.h>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, argv[2], -1, &statement, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        std::printf("%s\n", reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    else
        rc = SQLITE_ERROR;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 4;
}
