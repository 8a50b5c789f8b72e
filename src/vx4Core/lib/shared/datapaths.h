#pragma once

#include <QString>

// Where the application keeps its files: the local data folder (created on
// first use) and the two databases inside it.
QString appLocalDataDir();
QString pointDbPath();
QString logsDbPath();
