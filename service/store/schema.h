#pragma once

class Database;

// The database layout, in one place. PRAGMA user_version holds the number of steps applied.
namespace schema {

// Applies the steps the file lacks; refuses a file written by a newer version of the service.
void migrate(Database &database);

} // namespace schema
