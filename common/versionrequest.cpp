/*
 * Matches the single argument against the version option and flushes the reply at once; other
 * argument counts print nothing.
 */
#include "versionrequest.h"

#include "commonversion.h"

#include <cstdio>
#include <cstring>

bool VersionRequest::answer(int argc, char *argv[])
{
    if (argc != 2)
        return false;
    std::fputs(std::strcmp(argv[1], "--version") == 0 ? TQ_VERSION_TEXT "\n" : "Invalid argument.\n", stdout);
    std::fflush(stdout);
    return true;
}
