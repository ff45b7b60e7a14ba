#pragma once

// The name of an SQLite VFS that writes each commit to the write-ahead log in one system call
// instead of two per page: the frames of a transaction are gathered in memory and handed to the
// system as the commit frame is written, before the commit returns, so what reaches the file,
// its order and when it is there for a reader or a crash stay as without it. Everything else is
// the system's default VFS. Registered on the first call; later calls return the same name.
const char *frameCoalescingVfsName();
