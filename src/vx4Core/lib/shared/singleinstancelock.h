#pragma once

class QLockFile;

// Takes "file.lock" in the application's local data folder so a second copy
// of the program can tell that one is running. Stores the new lock object in
// `*lockFile` (also when the lock is not obtained; the caller owns it and
// releases the lock by deleting it) and returns whether the lock was taken
// within 100 ms.
bool SingleInstanceLock(QLockFile **lockFile);
