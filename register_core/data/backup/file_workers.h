#pragma once

class QThreadPool;

// The threads that long file work of the backups runs on: listing a folder, sealing a backup,
// copying one to another folder. Never the shared pool's: on a machine of two cores that pool has
// two threads, and the interface's own drawing waits for them.
QThreadPool &fileWorkers();
