#pragma once

#include "services/db/migrations/imigration.h"

#include <memory>
#include <vector>

// The point database's schema, as DBService applies it.

// Every named migration, in the order they were introduced; a database that
// lacks some of them gets the missing ones in this order.
std::vector<std::unique_ptr<IMigration>> pointMigrations();

// The whole current schema in one step ("CumulativeMigration"), for a
// database that has recorded no migration yet; it creates `migrations` too.
std::unique_ptr<IMigration> cumulativeMigration();
