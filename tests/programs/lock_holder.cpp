// Holds the exclusive claim lock on a file for a test: takes it without
// waiting, prints "locked" (or "busy"), and keeps it until standard input closes.

#include "app/platform/file_lock.h"

#include <cstdio>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: lock_holder <file>\n";
        return 2;
    }
    FileLock lock;
    if (lock.acquire(argv[1])) {
        std::cout << "busy" << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    while (std::getchar() != EOF) { }
    return 0;
}
