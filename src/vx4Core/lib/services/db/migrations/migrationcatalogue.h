#pragma once

#include "services/db/migrations/imigration.h"

#include <memory>
#include <vector>

// The 50 migrations of the point database in the order they must run. Two
// entries (5 and 7) share the stored name "MenuFavoriteMigration": a database
// that recorded the name once has run only one of them.
std::vector<std::unique_ptr<IMigration>> pointMigrations();

// Creates the whole current schema in one step, for a database that records no migration.
std::unique_ptr<IMigration> cumulativeMigration();
